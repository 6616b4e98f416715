// The four committed trophy animations: their size, rate and length as the player reads them, and
// that the generator makes exactly these bytes again.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
// @ts-expect-error: a plain script without type declarations
import { TIERS, trophyJson } from './make-trophies.mjs';

const folder = resolve(import.meta.dirname, '../public/animations');

describe.each(['platinum', 'gold', 'silver', 'bronze'])('trophy-%s.json', (tier) => {
  const text = readFileSync(resolve(folder, `trophy-${tier}.json`), 'utf8');

  it('is 512 by 512 at 30 frames a second for 150 frames', () => {
    const animation = JSON.parse(text);
    expect([animation.w, animation.h, animation.fr, animation.ip, animation.op]).toEqual([512, 512, 30, 0, 150]);
    expect(animation.layers.every((layer: { ip: number; op: number }) => layer.ip === 0 && layer.op === 150)).toBe(true);
  });

  it('is what the generator makes', () => {
    expect(text).toBe(trophyJson(tier));
  });

  it('draws the cup in its tier colour', () => {
    const face = (TIERS as Record<string, { face: number[] }>)[tier].face.map((c) => Math.round((c / 255) * 1000) / 1000);
    expect(text).toContain(JSON.stringify([...face, 1]));
  });
});
