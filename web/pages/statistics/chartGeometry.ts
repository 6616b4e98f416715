// The geometry and labels of the saved-time chart, in the drawing's own units: a box 1000 wide and
// 260 high whose plot area runs from x 60 to 990 and from y 10 (top) to 230 (the base line).
import type { DailyStat } from './statisticsSummary';

export const CHART = { width: 1000, height: 260, left: 60, right: 990, top: 10, base: 230 } as const;
export const PLOT_WIDTH = CHART.right - CHART.left;
export const PLOT_HEIGHT = CHART.base - CHART.top;

const SCALE_STEPS = [60, 300, 600, 900, 1800, 3600, 7200, 14400, 28800];
const HOUR = 3600;

// The value at the top of the scale for the largest day (in seconds, at least 1): the first step not
// below it, else that value rounded up to whole hours.
export function chartScaleTop(largest: number): number {
  const value = Math.max(1, largest);
  return SCALE_STEPS.find((step) => step >= value) ?? Math.ceil(value / HOUR) * HOUR;
}

// An axis label: "0" for 0, else the value itself, never rounded, so that the five lines of a small
// scale keep five different labels: "Ns" below a minute, "Nm" or "Nm Ns" below an hour, and "Hh",
// "Hh Mm" (or "Hh Mm Ss") from an hour on.
export function formatAxisTime(seconds: number): string {
  const whole = Math.round(seconds);
  if (whole <= 0) return '0';
  const hours = Math.floor(whole / HOUR);
  const minutes = Math.floor((whole % HOUR) / 60);
  const rest = whole % 60;
  const parts = hours ? [`${hours}h`, minutes && `${minutes}m`] : [minutes && `${minutes}m`];
  if (rest) parts.push(`${rest}s`);
  return parts.filter(Boolean).join(' ');
}

export interface GridLine {
  value: number;
  y: number;
}

// The five horizontal lines, the base line first.
export function gridLines(top: number): GridLine[] {
  return [0, 1, 2, 3, 4].map((i) => ({ value: (top * i) / 4, y: CHART.base - (PLOT_HEIGHT * i) / 4 }));
}

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
  // The middle of the day's slot, where its label goes.
  centre: number;
  labelled: boolean;
}

// One bar per day: each day has a slot of the plot's width shared out, the bar 6 narrower (at least
// 2) and centred in it. A day with time saved is at least 2 high; a day without has no height. Every
// k-th day from the first is labelled, k = ceil(n / 8), and always the last.
export function layoutBars(days: readonly DailyStat[], top: number): Bar[] {
  const n = days.length;
  const slot = PLOT_WIDTH / n;
  const width = Math.max(2, slot - 6);
  const stride = Math.max(1, Math.ceil(n / 8));
  return days.map((day, i) => {
    const scaled = (day.savedSeconds / top) * PLOT_HEIGHT;
    const height = day.savedSeconds > 0 ? Math.max(2, scaled) : 0;
    const start = CHART.left + i * slot;
    return {
      x: start + (slot - width) / 2,
      y: CHART.base - height,
      width,
      height,
      centre: start + slot / 2,
      labelled: i % stride === 0 || i === n - 1,
    };
  });
}
