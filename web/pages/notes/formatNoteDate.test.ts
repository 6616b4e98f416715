import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import { formatNoteDate } from './formatNoteDate';

// Daylight saving time starts here on Sunday 29 March 2026 at 02:00.
useTimeZone('Europe/Berlin');

// Monday 30 March 2026, 08:00 in Berlin.
const NOW = new Date('2026-03-30T06:00:00.000Z');

describe('formatNoteDate', () => {
  it.each<[string, string, string, string | RegExp]>([
    ['earlier today', '2026-03-30T05:05:00.000Z', 'en', /^07:05\sAM$/u],
    ['earlier today, German', '2026-03-30T05:05:00.000Z', 'de', '07:05'],
    ['later today', '2026-03-30T18:00:00.000Z', 'pt-BR', '20:00'],
    ['just after midnight', '2026-03-29T22:00:00.000Z', 'de', '00:00'],
    ['late last evening, under 24 hours ago', '2026-03-29T21:30:00.000Z', 'en', 'Yesterday'],
    ['yesterday before the clocks changed', '2026-03-28T23:30:00.000Z', 'en', 'Yesterday'],
    ['two days ago', '2026-03-28T22:59:00.000Z', 'en', 'Saturday'],
    ['six days ago', '2026-03-24T08:00:00.000Z', 'de', 'Dienstag'],
    ['tomorrow', '2026-03-31T08:00:00.000Z', 'en', 'Tuesday'],
    ['seven days ago', '2026-03-23T08:00:00.000Z', 'en', 'Mar 23'],
    ['seven days ago, German', '2026-03-23T08:00:00.000Z', 'de', '23. März'],
    ['last year', '2025-12-31T12:00:00.000Z', 'pt', '31 de dez.'],
  ])('dates a note from %s', (_, time, locale, shown) => {
    const text = formatNoteDate(time, locale, locale === 'en' ? 'Yesterday' : 'Gestern', NOW);
    if (typeof shown === 'string') expect(text).toBe(shown);
    else expect(text).toMatch(shown);
  });

  it('counts calendar days right after midnight', () => {
    const justAfterMidnight = new Date('2026-03-29T22:10:00.000Z');
    expect(formatNoteDate('2026-03-29T21:50:00.000Z', 'en', 'Yesterday', justAfterMidnight)).toBe('Yesterday');
  });
});
