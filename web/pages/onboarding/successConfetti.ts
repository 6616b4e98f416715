// The closing page's confetti: a volley at once and another a second later. A volley is two side
// bursts and, 200 ms later, one in the middle with a gold colour added.
import type { Options } from 'canvas-confetti';

export type ConfettiFire = (options: Options) => unknown;

const COLOURS = ['#6366F1', '#A5B4FC', '#818CF8', '#C7D2FE', '#06B6D4'];
const SECOND_VOLLEY_MS = 1000;
const CENTRE_BURST_MS = 200;

function sideBursts(fire: ConfettiFire) {
  for (const x of [0.1, 0.9]) fire({ particleCount: 100, spread: 70, origin: { x, y: 0.6 }, colors: COLOURS });
}

function centreBurst(fire: ConfettiFire) {
  fire({ particleCount: 150, spread: 100, origin: { x: 0.5, y: 0.5 }, colors: [...COLOURS, '#FBBF24'] });
}

// One volley (the community's welcome and celebration fire one alone); the answer cancels the
// centre burst when it has not been fired yet.
export function playConfettiVolley(fire: ConfettiFire): () => void {
  sideBursts(fire);
  const timer = setTimeout(() => centreBurst(fire), CENTRE_BURST_MS);
  return () => clearTimeout(timer);
}

// Starts both volleys; the answer cancels what has not been fired yet.
export function playSuccessConfetti(fire: ConfettiFire): () => void {
  const cancels: (() => void)[] = [playConfettiVolley(fire)];
  const timer = setTimeout(() => cancels.push(playConfettiVolley(fire)), SECOND_VOLLEY_MS);
  return () => {
    clearTimeout(timer);
    cancels.forEach((cancel) => cancel());
  };
}
