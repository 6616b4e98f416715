import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { playSuccessConfetti } from './successConfetti';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const BLUES = ['#6366F1', '#A5B4FC', '#818CF8', '#C7D2FE', '#06B6D4'];
const side = (x: number) => ({ particleCount: 100, spread: 70, origin: { x, y: 0.6 }, colors: BLUES });
const centre = { particleCount: 150, spread: 100, origin: { x: 0.5, y: 0.5 }, colors: [...BLUES, '#FBBF24'] };

it('fires two volleys a second apart, each two side bursts and a central one 200 ms later', () => {
  const fired: { at: number; options: unknown }[] = [];
  const start = Date.now();
  playSuccessConfetti((options) => fired.push({ at: Date.now() - start, options }));
  vi.advanceTimersByTime(5000);
  expect(fired).toEqual([
    { at: 0, options: side(0.1) },
    { at: 0, options: side(0.9) },
    { at: 200, options: centre },
    { at: 1000, options: side(0.1) },
    { at: 1000, options: side(0.9) },
    { at: 1200, options: centre },
  ]);
});

it('fires nothing more once cancelled', () => {
  const fire = vi.fn();
  const cancel = playSuccessConfetti(fire);
  vi.advanceTimersByTime(300);
  cancel();
  vi.advanceTimersByTime(5000);
  expect(fire).toHaveBeenCalledTimes(3);
});
