// The hearts of one like on fixed draws.
import { expect, it } from 'vitest';
import { planHearts } from './floatingHearts';

const draws = (value: number) => () => value;

it.each([
  [0, 6],
  [0.5, 8],
  [0.999, 9],
])('draws of %d give %d hearts', (value, count) => {
  expect(planHearts(100, 300, draws(value))).toHaveLength(count);
});

it('each heart starts near the button, flies past the top and leaves after its flight', () => {
  const hearts = planHearts(100, 300, draws(0.5));
  const ids = hearts.map((heart) => heart.id);
  expect(new Set(ids).size).toBe(hearts.length);
  hearts.forEach((heart, i) => {
    expect(heart).toMatchObject({ x: 100, y: 300, size: 19, travel: -380, drift: 0, wobble: 0, durationMs: 1500, colour: 'hsl(5, 90%, 62.5%)' });
    expect(heart.addAtMs).toBe(i * 60 + 20);
    expect(heart.removeAtMs).toBe(i * 60 + 20 + 1500 + 50);
  });
  // The counter runs on across likes.
  expect(planHearts(0, 0, draws(0))[0].id).toBe(ids.at(-1)! + 1);
});

it('the extremes of the draws', () => {
  const [low] = planHearts(100, 0, draws(0));
  expect(low).toMatchObject({ x: 92, size: 12, travel: -80, drift: -50, wobble: -20, durationMs: 1200, addAtMs: 0, removeAtMs: 1250 });
});
