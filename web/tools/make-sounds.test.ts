// The five committed feedback sounds: their formats and lengths, where their chunks sit, and that the
// generator makes exactly these bytes again (the native player embeds the same files).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

const sounds = resolve(import.meta.dirname, '../public/sounds');

interface Chunk {
  id: string;
  offset: number;
  size: number;
}

function chunksOf(file: Buffer): Chunk[] {
  expect(file.toString('latin1', 0, 4)).toBe('RIFF');
  expect(file.readUInt32LE(4)).toBe(file.length - 8);
  expect(file.toString('latin1', 8, 12)).toBe('WAVE');
  const chunks: Chunk[] = [];
  for (let offset = 12; offset < file.length; ) {
    const size = file.readUInt32LE(offset + 4);
    chunks.push({ id: file.toString('latin1', offset, offset + 4), offset, size });
    offset += 8 + size + (size & 1);
  }
  return chunks;
}

describe.each([
  ['start', 31_852, 44_100, 16, 0.18, false],
  ['stop', 38_696, 44_100, 16, 0.219, false],
  ['error', 274_334, 48_000, 24, 0.952, false],
  ['success', 284_238, 48_000, 16, 1.48, true],
  ['notification', 422_478, 48_000, 16, 2.2, true],
])('%s.wav', (name, bytes, rate, bits, seconds, withList) => {
  const file = readFileSync(join(sounds, `${name}.wav`));

  it('has the size, format and length of the table', () => {
    expect(file.length).toBe(bytes);
    const chunks = chunksOf(file);
    const fmt = chunks.find((c) => c.id === 'fmt ')!;
    expect(fmt.size).toBe(16);
    const at = fmt.offset + 8;
    expect(file.readUInt16LE(at)).toBe(1);
    expect(file.readUInt16LE(at + 2)).toBe(2);
    expect(file.readUInt32LE(at + 4)).toBe(rate);
    expect(file.readUInt32LE(at + 8)).toBe((rate * 2 * bits) / 8);
    expect(file.readUInt16LE(at + 12)).toBe((2 * bits) / 8);
    expect(file.readUInt16LE(at + 14)).toBe(bits);
    const data = chunks.find((c) => c.id === 'data')!;
    expect(data.offset + 8 + data.size).toBe(file.length);
    const frames = data.size / ((2 * bits) / 8);
    expect(Number.isInteger(frames)).toBe(true);
    expect(Math.round((frames / rate) * 1000) / 1000).toBe(seconds);
  });

  it(withList ? 'carries a small LIST chunk before the data' : 'has only the format and data chunks', () => {
    const ids = chunksOf(file).map((c) => c.id);
    expect(ids).toEqual(withList ? ['fmt ', 'LIST', 'data'] : ['fmt ', 'data']);
    const list = chunksOf(file).find((c) => c.id === 'LIST');
    if (list) expect(list.size).toBeLessThan(64);
  });

  it('is not silent and does not clip', () => {
    const data = chunksOf(file).find((c) => c.id === 'data')!;
    const step = bits / 8;
    let peak = 0;
    for (let at = data.offset + 8; at < file.length; at += step) {
      const v = step === 2 ? file.readInt16LE(at) : file.readIntLE(at, 3);
      peak = Math.max(peak, Math.abs(v));
    }
    const full = 2 ** (bits - 1);
    expect(peak / full).toBeGreaterThan(0.05);
    expect(peak / full).toBeLessThan(1);
  });
});

describe('the generator', () => {
  const out = mkdtempSync(join(tmpdir(), 'make-sounds-'));
  afterAll(() => rmSync(out, { recursive: true, force: true }));

  it('makes the committed files byte for byte', () => {
    execFileSync('python3', [resolve(import.meta.dirname, 'make-sounds.py'), out], { stdio: 'pipe' });
    const made = readdirSync(out).sort();
    expect(made).toEqual(['error.wav', 'notification.wav', 'start.wav', 'stop.wav', 'success.wav']);
    for (const name of made) expect(readFileSync(join(out, name)).equals(readFileSync(join(sounds, name))), name).toBe(true);
  }, 120_000);
});

it('the sounds folder names each file and what it is for', () => {
  const readme = readFileSync(join(sounds, 'README.md'), 'utf8');
  for (const name of ['start', 'stop', 'error', 'success', 'notification']) expect(readme).toContain(`${name}.wav`);
  expect(readme).toMatch(/synthesized tones/);
  expect(readme).toMatch(/16-bit PCM WAV at 44,100 Hz, 100 to 300 ms/);
});
