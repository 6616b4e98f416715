import { describe, expect, it } from 'vitest';
import { estimateSavedSeconds, formatCompactNumber, formatSavedTime } from './savedTime';

describe('time saved at 50 words per minute', () => {
  it.each<[number, number, string]>([
    [Number.NaN, 0, '0s'],
    [Number.POSITIVE_INFINITY, 0, '0s'],
    [-10, 0, '0s'],
    [0, 0, '0s'],
    [0.4, 0, '0s'],
    [1, 1, '1s'],
    [12, 14, '14s'],
    [49, 59, '59s'],
    [49.5, 59, '59s'],
    [50, 60, '1m'],
    [51, 61, '1m 1s'],
    [75, 90, '1m 30s'],
    [100, 120, '2m'],
    [2499, 2999, '49m 59s'],
    [2950, 3540, '59m'],
    [2999, 3599, '59m 59s'],
    [3000, 3600, '1h'],
    [3049, 3659, '1h'],
    [3050, 3660, '1h 1m'],
    [5999, 7199, '1h 59m'],
    [6000, 7200, '2h'],
    [300_000, 360_000, '100h'],
  ])('%d words: %d seconds, "%s"', (words, seconds, text) => {
    expect(estimateSavedSeconds(words)).toBe(seconds);
    expect(formatSavedTime(words)).toBe(text);
  });
});

describe('formatCompactNumber', () => {
  it.each<[number, string]>([
    [0, (0).toLocaleString()],
    [999, (999).toLocaleString()],
    [12_345, (12_345).toLocaleString()],
    [999_999, (999_999).toLocaleString()],
    [1_000_000, '1.0M'],
    [1_049_999, '1.0M'],
    [2_500_000, '2.5M'],
    [12_340_000, '12.3M'],
  ])('%d is "%s"', (n, text) => {
    expect(formatCompactNumber(n)).toBe(text);
  });

  it('groups digits in an English locale', () => {
    if (!new Intl.NumberFormat().resolvedOptions().locale.startsWith('en')) return;
    expect(formatCompactNumber(12_345)).toBe('12,345');
  });
});
