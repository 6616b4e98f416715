import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import { formatEntrySavedTime, formatHistoryDuration, formatHistoryTime } from './historyFormat';

useTimeZone('Europe/Berlin');

// Newer ICU data puts a narrow no-break space before "PM"; the layout does not care which space it is.
const spaced = (text: string) => text.replace(/\s/g, ' ');

describe('formatHistoryTime', () => {
  it.each<[timestamp: string, locale: string, time: string]>([
    ['2026-03-16T14:05:00Z', 'en', '3:05 PM'],
    ['2026-03-16T14:05:00Z', 'de', '15:05'],
    ['2026-03-16T14:05:00Z', 'pt-BR', '15:05'],
    ['2026-03-16T14:05:00Z', 'pt', '15:05'],
    // Summer time: two hours ahead of UTC.
    ['2026-07-01T12:05:00Z', 'de', '14:05'],
    // Just after local midnight, still the previous day in UTC.
    ['2026-03-15T23:03:00Z', 'en', '12:03 AM'],
    ['2026-03-15T23:03:00Z', 'de', '0:03'],
    ['not a time', 'en', ''],
    ['', 'de', ''],
  ])('%s in %s', (timestamp, locale, time) => {
    expect(spaced(formatHistoryTime(timestamp, locale))).toBe(time);
  });
});

describe('formatHistoryDuration', () => {
  const units = { minutes: 'm', seconds: 's' };

  it.each<[seconds: number | null | undefined, text: string]>([
    [undefined, ''],
    [null, ''],
    [0, ''],
    [-5, ''],
    [Number.NaN, ''],
    [Number.POSITIVE_INFINITY, ''],
    [1, '1s'],
    [42.4, '42s'],
    [59.4, '59s'],
    [59.6, '1m'],
    [60, '1m'],
    [61, '1m 1s'],
    [75, '1m 15s'],
    [119.4, '1m 59s'],
    [119.7, '2m'],
    [3601, '60m 1s'],
  ])('%s seconds', (seconds, text) => {
    expect(formatHistoryDuration(seconds, units)).toBe(text);
  });

  it('writes the units it is given', () => {
    expect(formatHistoryDuration(75, { minutes: ' min', seconds: ' sec' })).toBe('1 min 15 sec');
  });
});

describe('formatEntrySavedTime', () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
  it.each<[formatted: string | null, raw: string | null, chip: string | undefined]>([
    [words(4), null, undefined],
    [words(5), null, '6s'],
    [words(12), null, '14s'],
    [words(49), null, '59s'],
    [words(50), null, '1m 0s'],
    [words(100), null, '2m 0s'],
    [words(51), null, '1m 1s'],
    // Runs of white space, and space at both ends, make no words.
    [`  a \n\t b   c  d\u00a0 e  `, null, '6s'],
    // The raw text counts only when the formatted one is empty.
    ['', words(5), '6s'],
    [words(4), words(20), undefined],
    [null, null, undefined],
  ])('%#', (formatted, raw, chip) => {
    expect(formatEntrySavedTime(formatted, raw)).toBe(chip);
  });
});
