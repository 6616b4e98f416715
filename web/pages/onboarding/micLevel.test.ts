import { describe, expect, it } from 'vitest';
import { barHeight, isLevelLit, levelTarget, smoothLevel } from './micLevel';

describe('the level meter', () => {
  it.each([
    ['silence', 128, 0],
    ['a quiet square wave', 128 + 16, 0.375],
    ['a loud one, capped at 1', 255, 1],
  ])('%s asks for three times its RMS', (_name, high, target) => {
    const bytes = Uint8Array.from({ length: 2048 }, (_, i) => (i % 2 ? high : 256 - high));
    expect(levelTarget(bytes)).toBeCloseTo(target, 3);
  });

  it('rises by 30 % of the distance per frame and decays by 5 % once the voice stops', () => {
    const rising = [1, 1, 1].reduce<number[]>((seen, target) => [...seen, smoothLevel(seen.at(-1) ?? 0, target)], []);
    expect(rising.map((level) => +level.toFixed(4))).toEqual([0.3, 0.51, 0.657]);
    expect(smoothLevel(0.657, 0)).toBeCloseTo(0.657 * 0.95, 6);
    expect(smoothLevel(0.5, 0.5)).toBe(0.5);
  });

  it.each([
    [0, false],
    [0.02, false],
    [0.0201, true],
  ])('a level of %s draws the bars lit: %s', (level, lit) => {
    expect(isLevelLit(level)).toBe(lit);
  });

  it('draws a bar 8 px high at rest and 64 px at full level and weight', () => {
    expect([barHeight(0, 1), barHeight(1, 1), barHeight(0.5, 0.4)]).toEqual([8, 64, 8 + 0.5 * 0.4 * 56]);
  });
});
