// The saved-time chart's scale, axis labels, bars and day labels.
import { describe, expect, it } from 'vitest';
import { chartScaleTop, formatAxisTime, gridLines, layoutBars } from './chartGeometry';
import type { DailyStat } from './statisticsSummary';

const days = (...saved: number[]): DailyStat[] =>
  saved.map((savedSeconds, i) => ({ date: `2026-03-${String(i + 1).padStart(2, '0')}`, words: savedSeconds, savedSeconds, dictations: 1 }));

describe('chartScaleTop', () => {
  const cases: [number, number][] = [
    [0, 60], [1, 60], [60, 60], [61, 300], [300, 300], [301, 600], [899, 900], [1000, 1800],
    [3600, 3600], [3601, 7200], [14401, 28800], [28800, 28800], [28801, 32400], [30000, 32400], [36001, 39600],
  ];
  it.each(cases)('the largest day %i gives %i', (largest, top) => expect(chartScaleTop(largest)).toBe(top));
});

describe('formatAxisTime and the grid', () => {
  // Every line reads its own value: a small scale's lines never share a rounded label.
  const cases: [number, string[]][] = [
    [60, ['0', '15s', '30s', '45s', '1m']],
    [300, ['0', '1m 15s', '2m 30s', '3m 45s', '5m']],
    [900, ['0', '3m 45s', '7m 30s', '11m 15s', '15m']],
    [7200, ['0', '30m', '1h', '1h 30m', '2h']],
    [32400, ['0', '2h 15m', '4h 30m', '6h 45m', '9h']],
  ];
  it.each(cases)('a top of %i reads %j from the base up', (top, labels) => {
    const lines = gridLines(top);
    expect(lines.map((l) => formatAxisTime(l.value))).toEqual(labels);
    expect(new Set(labels).size).toBe(labels.length);
    expect(lines.map((l) => l.y)).toEqual([230, 175, 120, 65, 10]);
  });
  it.each([
    [3570, '59m 30s'],
    [3600, '1h'],
    [3661, '1h 1m 1s'],
  ])('%i seconds read %s', (seconds, label) => expect(formatAxisTime(seconds)).toBe(label));
});

describe('layoutBars', () => {
  it('shares the plot among the days, centres bars 6 narrower and stands them on the base', () => {
    const bars = layoutBars(days(300, 150, 2, 0), 300);
    expect(bars.map((b) => [b.x, b.width, b.y, b.height])).toEqual([
      [63, 226.5, 10, 220],
      [295.5, 226.5, 120, 110],
      [528, 226.5, 228, 2], // 1.47 high by the scale, raised to 2
      [760.5, 226.5, 230, 0],
    ]);
    expect(bars.map((b) => b.centre)).toEqual([176.25, 408.75, 641.25, 873.75]);
  });

  it('keeps a bar at least 2 wide for a long range', () => {
    expect(layoutBars(days(...Array(400).fill(1)), 60)[0].width).toBe(2);
  });

  // [days, the labelled positions, 1-based]
  const strides: [number, number[]][] = [
    [7, [1, 2, 3, 4, 5, 6, 7]],
    [8, [1, 2, 3, 4, 5, 6, 7, 8]],
    [9, [1, 3, 5, 7, 9]],
    [30, [1, 5, 9, 13, 17, 21, 25, 29, 30]],
    [31, [1, 5, 9, 13, 17, 21, 25, 29, 31]],
    [1, [1]],
  ];
  it.each(strides)('%i days label days %j', (n, labelled) => {
    const bars = layoutBars(days(...Array(n).fill(5)), 60);
    expect(bars.flatMap((b, i) => (b.labelled ? [i + 1] : []))).toEqual(labelled);
  });
});
