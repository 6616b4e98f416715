import { describe, expect, it } from 'vitest';
import { encodeWav, float32ToPcm16, pcm16ToFloat32 } from './pcm';

const pcmOf = (...values: number[]) => {
  const view = new DataView(new ArrayBuffer(values.length * 2));
  values.forEach((v, i) => view.setInt16(i * 2, v, true));
  return view.buffer;
};
const int16s = (buffer: ArrayBuffer) => Array.from(new Int16Array(buffer));
const tag = (view: DataView, offset: number) =>
  String.fromCharCode(...Array.from({ length: 4 }, (_, i) => view.getUint8(offset + i)));

describe('pcm16ToFloat32', () => {
  it.each([
    ['the ends of the range', [-32768, 32767, 0], [-1, 1, 0]],
    ['each half by its own factor', [-16384, 16383], [-0.5, 16383 / 32767]],
  ])('scales %s', (_, values, expected) => {
    const samples = pcm16ToFloat32(pcmOf(...values));
    expect(samples).toBeInstanceOf(Float32Array);
    expect(Array.from(samples)).toEqual(expected.map((v) => Math.fround(v)));
  });

  it.each([
    [0, 0],
    [1, 0],
    [5, 2],
    [7, 3],
  ])('reads %i bytes as %i samples, ignoring an odd last byte', (bytes, count) => {
    const buffer = new Uint8Array(bytes).fill(0x40).buffer;
    const samples = pcm16ToFloat32(buffer);
    expect(samples.length).toBe(count);
    for (const s of samples) expect(s).toBeCloseTo(0x4040 / 32767, 6);
  });

  it('reads little-endian', () => {
    expect(Array.from(pcm16ToFloat32(new Uint8Array([0x01, 0x00, 0x00, 0x80]).buffer))).toEqual([
      Math.fround(1 / 32767),
      -1,
    ]);
  });
});

describe('float32ToPcm16', () => {
  it.each([
    ['halves and the full-scale ends', [0.5, -0.5, 1, -1, 0], [16383, -16384, 32767, -32768, 0]],
    ['clamped values', [1.5, -7, Infinity, -Infinity], [32767, -32768, 32767, -32768]],
    ['not-a-number as silence', [NaN, 0.25, NaN], [0, 8191, 0]],
    ['truncation toward zero', [0.99999, -0.99999, 1e-9, -1e-9], [32766, -32767, 0, 0]],
  ])('stores %s', (_, samples, expected) => {
    expect(int16s(float32ToPcm16(samples))).toEqual(expected);
    expect(int16s(float32ToPcm16(Float32Array.from(samples)))).toEqual(expected);
  });

  it('gives an empty buffer for no samples', () => {
    expect(float32ToPcm16([]).byteLength).toBe(0);
  });

  it('comes back from a round trip with negatives and zero unchanged and positives at most one lower', () => {
    const all = Array.from({ length: 65536 }, (_, i) => i - 32768);
    const back = int16s(float32ToPcm16(pcm16ToFloat32(pcmOf(...all))));
    const wrong: number[] = [];
    let lowered = 0;
    for (let i = 0; i < all.length; i++) {
      const drop = all[i] - back[i];
      if (all[i] <= 0 ? drop !== 0 : drop < 0 || drop > 1) wrong.push(all[i]);
      if (drop === 1) lowered++;
    }
    expect(wrong).toEqual([]);
    expect(back[32768 + 1]).toBe(0);
    expect(back[32768 + 100]).toBe(99);
    expect(back[65535]).toBe(32767);
    // About half of the positive samples.
    expect(lowered / 32767).toBeGreaterThan(0.3);
    expect(lowered / 32767).toBeLessThan(0.7);
  });
});

describe('encodeWav', () => {
  const header = async (file: File) => new DataView(await file.arrayBuffer());

  it.each([
    [16000, 0],
    [16000, 3],
    [44100, 1000],
    [48000, 7],
    [8000, 16001],
  ])('writes every header field for %i Hz and %i samples', async (rate, count) => {
    const samples = Array.from({ length: count }, (_, i) => Math.sin(i / 5));
    const file = encodeWav(samples, rate);
    expect(file.type).toBe('audio/wav');
    expect(file.size).toBe(44 + count * 2);
    const view = await header(file);
    expect(tag(view, 0)).toBe('RIFF');
    expect(view.getUint32(4, true)).toBe(36 + count * 2);
    expect(tag(view, 8)).toBe('WAVE');
    expect(tag(view, 12)).toBe('fmt ');
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(24, true)).toBe(rate);
    expect(view.getUint32(28, true)).toBe(rate * 2);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint16(34, true)).toBe(16);
    expect(tag(view, 36)).toBe('data');
    expect(view.getUint32(40, true)).toBe(count * 2);
    expect(int16s(view.buffer.slice(44))).toEqual(int16s(float32ToPcm16(samples)));
  });

  it('converts the samples like float32ToPcm16, clamping and zeroing not-a-number', async () => {
    const view = await header(encodeWav([2, -2, NaN, 0.5], 16000));
    expect(int16s(view.buffer.slice(44))).toEqual([32767, -32768, 0, 16383]);
  });
});
