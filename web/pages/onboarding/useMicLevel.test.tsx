// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMicLevel } from './useMicLevel';

// A microphone whose analyser reads a square wave of the current loudness (128 is silence), and
// animation frames the test runs one at a time.
let loudness = 128;
let frames: FrameRequestCallback[] = [];
const runFrames = async (count: number) => {
  for (let i = 0; i < count; i += 1) {
    const due = frames;
    frames = [];
    await act(async () => due.forEach((callback) => callback(i * 16)));
  }
};

beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
  vi.stubGlobal(
    'AudioContext',
    class {
      createAnalyser() {
        return {
          fftSize: 0,
          getByteTimeDomainData: (bytes: Uint8Array) => bytes.forEach((_, i) => (bytes[i] = i % 2 ? loudness : 256 - loudness)),
        };
      }
      createMediaStreamSource() {
        return { connect: () => undefined };
      }
      close() {
        return Promise.resolve();
      }
    },
  );
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: () => Promise.resolve({ getTracks: () => [] }) },
  });
});
afterEach(() => vi.unstubAllGlobals());

function Meter({ renders }: { renders: number[] }) {
  const level = useMicLevel(true, '');
  renders.push(level);
  return <span data-level={level} />;
}

describe('useMicLevel', () => {
  it.each([
    { name: 'a steady voice', loudness: 128 + 16, settled: 0.375 },
    { name: 'silence', loudness: 128, settled: 0 },
  ])('$name: two seconds of frames re-render the page a few times, and the level shown settles', async (c) => {
    loudness = c.loudness;
    const renders: number[] = [];
    const { container } = render(<Meter renders={renders} />);
    await act(async () => undefined);
    await runFrames(120);
    // Sixty frames a second, each a render, was the fault; the rise to a steady level is drawn in steps.
    expect(renders.length).toBeLessThan(20);
    expect(Number(container.querySelector('span')?.dataset.level)).toBeCloseTo(c.settled, 1);
  });

  it('a voice that stops is drawn falling back to rest, a step at a time', async () => {
    loudness = 255;
    const renders: number[] = [];
    render(<Meter renders={renders} />);
    await act(async () => undefined);
    await runFrames(30);
    const loud = renders.at(-1) ?? 0;
    loudness = 128;
    await runFrames(240);
    const falling = renders.slice(renders.lastIndexOf(loud) + 1);
    expect(loud).toBeGreaterThan(0.9);
    expect(falling.length).toBeGreaterThan(5);
    expect(falling.length).toBeLessThan(240 / 2);
    expect(falling.every((level, i) => level < (i === 0 ? loud : falling[i - 1]))).toBe(true);
    expect(falling.at(-1)).toBeLessThan(0.03);
  });
});
