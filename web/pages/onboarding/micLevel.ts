// The setup step's level meter: a level from 0 to 1 that rises fast and falls slowly with the loudness
// of the microphone, drawn as 19 bars weighted towards the middle.
export const LEVEL_BAR_WEIGHTS = [0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1, 0.95, 0.9, 0.85, 0.8, 0.75, 0.7, 0.6, 0.5, 0.4];

// At or below this level the bars are drawn muted.
export const LIT_LEVEL = 0.02;

// The level a frame of time-domain bytes (silence at 128) asks for: three times its RMS, at most 1.
export function levelTarget(bytes: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 1) {
    const sample = (bytes[i] - 128) / 128;
    sum += sample * sample;
  }
  return Math.min(1, 3 * Math.sqrt(sum / Math.max(1, bytes.length)));
}

// One frame's step: 30 % of the distance up, 5 % of it down.
export function smoothLevel(current: number, target: number): number {
  const coefficient = target > current ? 0.3 : 0.05;
  return current + (target - current) * coefficient;
}

export const isLevelLit = (level: number) => level > LIT_LEVEL;

// A bar is 8 px high at rest and grows by up to this many pixels with the level and its weight.
const BAR_RANGE_PX = 56;

export const barHeight = (level: number, weight: number) => 8 + level * weight * BAR_RANGE_PX;

// Whether the meter must be drawn again for `level` when it shows `drawn` (null: nothing yet): once the
// tallest bar would move by a whole pixel, or the bars change between muted and lit. The level moves a
// little every frame; drawing each of those would re-render the page sixty times a second.
export const levelRedraws = (drawn: number | null, level: number) =>
  drawn === null || Math.abs(level - drawn) * BAR_RANGE_PX >= 1 || isLevelLit(level) !== isLevelLit(drawn);
