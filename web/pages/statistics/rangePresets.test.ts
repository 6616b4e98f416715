// The range presets on fixed clocks, in a time zone with daylight saving.
import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import { DEFAULT_RANGE_PRESET, RANGE_PRESETS, getRangePreset } from './rangePresets';

useTimeZone('Europe/Berlin');

// A local date-time written as "YYYY-MM-DD HH:MM:SS.mmm".
const local = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} ` +
  `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}:` +
  `${String(d.getSeconds()).padStart(2, '0')}.${String(d.getMilliseconds()).padStart(3, '0')}`;

describe('RANGE_PRESETS', () => {
  it('offers the presets in menu order with their label keys, thisMonth by default', () => {
    expect(RANGE_PRESETS.map((p) => [p.id, p.labelKey])).toEqual([
      ['today', 'ranges.today'],
      ['last7days', 'ranges.last7days'],
      ['thisWeek', 'ranges.thisWeek'],
      ['last30days', 'ranges.last30days'],
      ['thisMonth', 'ranges.thisMonth'],
      ['allTime', 'ranges.allTime'],
      ['custom', 'ranges.custom'],
    ]);
    expect(DEFAULT_RANGE_PRESET).toBe('thisMonth');
  });

  // [clock, preset, created_at, first day, last day]
  const cases: [string, string, string, string | null | undefined, string, string][] = [
    ['a Wednesday', '2026-03-11T14:30:00', 'today', undefined, '2026-03-11', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'last7days', undefined, '2026-03-05', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'thisWeek', undefined, '2026-03-09', '2026-03-11'],
    ['a Monday', '2026-03-09T00:00:00', 'thisWeek', undefined, '2026-03-09', '2026-03-09'],
    ['a Sunday', '2026-03-15T23:59:59', 'thisWeek', undefined, '2026-03-09', '2026-03-15'],
    ['a Sunday', '2026-03-15T23:59:59', 'last30days', undefined, '2026-02-14', '2026-03-15'],
    ['a month\'s first day', '2026-04-01T08:00:00', 'thisMonth', undefined, '2026-04-01', '2026-04-01'],
    ['a month\'s first day', '2026-04-01T08:00:00', 'last7days', undefined, '2026-03-26', '2026-04-01'],
    ['the day after the spring change', '2026-03-30T12:00:00', 'last7days', undefined, '2026-03-24', '2026-03-30'],
    ['the day after the autumn change', '2026-10-26T12:00:00', 'thisWeek', undefined, '2026-10-26', '2026-10-26'],
    ['New Year\'s day, a Thursday', '2026-01-01T10:00:00', 'thisWeek', undefined, '2025-12-29', '2026-01-01'],
    ['a Wednesday', '2026-03-11T14:30:00', 'allTime', '2025-06-02T22:30:00Z', '2025-06-03', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'allTime', undefined, '2025-01-01', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'allTime', null, '2025-01-01', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'allTime', 'not a date', '2025-01-01', '2026-03-11'],
    ['a Wednesday', '2026-03-11T14:30:00', 'custom', undefined, '2026-03-11', '2026-03-11'],
  ];
  it.each(cases)('on %s (%s) %s with created_at %s runs %s to %s', (_, clock, id, createdAt, first, last) => {
    const range = getRangePreset(id).build(new Date(clock), createdAt);
    expect([local(range.start), local(range.end)]).toEqual([`${first} 00:00:00.000`, `${last} 23:59:59.999`]);
  });

  it('refuses an unknown id', () => {
    expect(() => getRangePreset('lastYear')).toThrow(new Error('Unknown preset: lastYear'));
  });
});
