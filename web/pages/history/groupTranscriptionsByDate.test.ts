import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import { groupTranscriptionsByDate, type DateGroupLabelKey } from './groupTranscriptionsByDate';

// Summer time begins on Sunday 29 March 2026 here, so that week has a 23-hour day.
useTimeZone('Europe/Berlin');

const record = (id: string, timestamp: string) => ({ id, timestamp });
const labelOf = (now: string, timestamp: string) =>
  groupTranscriptionsByDate([record('r', timestamp)], 'en', new Date(now))[0]?.labelKey;

describe('groupTranscriptionsByDate', () => {
  describe('the heading of one record', () => {
    const MONDAY = '2026-03-16T10:00:00+01:00';
    const SUNDAY = '2026-03-15T10:00:00+01:00';
    // 2 June 2026 is a Tuesday; this week began on Sunday 31 May, last week on Sunday 24 May.
    const TUESDAY_2ND = '2026-06-02T09:00:00+02:00';

    it.each<[clock: string, timestamp: string, label: DateGroupLabelKey]>([
      [MONDAY, '2026-03-16T00:00:00+01:00', 'today'],
      [MONDAY, '2026-03-16T23:59:59+01:00', 'today'],
      [MONDAY, '2026-03-15T23:59:59.999+01:00', 'yesterday'],
      [MONDAY, '2026-03-15T00:00:00+01:00', 'yesterday'],
      [MONDAY, '2026-03-14T23:59:59+01:00', 'lastWeek'],
      [MONDAY, '2026-03-08T00:00:00+01:00', 'lastWeek'],
      [MONDAY, '2026-03-07T23:59:59+01:00', 'thisMonth'],
      [MONDAY, '2026-03-01T00:00:00+01:00', 'thisMonth'],
      [MONDAY, '2026-02-28T23:59:59+01:00', 'monthYear'],
      // A UTC timestamp counts by its local day: 23:30 UTC on the 15th is already the 16th here.
      [MONDAY, '2026-03-15T23:30:00Z', 'today'],
      // A clock set ahead.
      [MONDAY, '2026-03-17T08:00:00+01:00', 'thisWeek'],
      [MONDAY, '2027-01-01T08:00:00+01:00', 'thisWeek'],
      [SUNDAY, '2026-03-14T12:00:00+01:00', 'yesterday'],
      [SUNDAY, '2026-03-13T12:00:00+01:00', 'lastWeek'],
      [SUNDAY, '2026-03-08T00:00:00+01:00', 'lastWeek'],
      [SUNDAY, '2026-03-07T23:59:59+01:00', 'thisMonth'],
      [TUESDAY_2ND, '2026-06-01T12:00:00+02:00', 'yesterday'],
      [TUESDAY_2ND, '2026-05-31T00:00:00+02:00', 'thisWeek'],
      [TUESDAY_2ND, '2026-05-28T12:00:00+02:00', 'lastWeek'],
      [TUESDAY_2ND, '2026-05-24T00:00:00+02:00', 'lastWeek'],
      [TUESDAY_2ND, '2026-05-23T23:59:59+02:00', 'monthYear'],
      [TUESDAY_2ND, '2026-05-20T12:00:00+02:00', 'monthYear'],
      // Across the change to summer time: the 29th is 23 hours long.
      ['2026-03-30T00:30:00+02:00', '2026-03-29T00:00:00+01:00', 'yesterday'],
      ['2026-03-30T00:30:00+02:00', '2026-03-28T23:59:59+01:00', 'lastWeek'],
      ['2026-03-29T23:59:00+02:00', '2026-03-29T00:00:00+01:00', 'today'],
      ['2026-03-29T23:59:00+02:00', '2026-03-28T23:59:59+01:00', 'yesterday'],
      [MONDAY, 'not a time', 'older'],
    ])('at %s, %s is %s', (clock, timestamp, label) => {
      expect(labelOf(clock, timestamp)).toBe(label);
    });
  });

  it('collects records in list order and orders the groups newest first', () => {
    const records = [
      record('ahead', '2026-03-18T09:00:00+01:00'),
      record('today-2', '2026-03-16T09:00:00+01:00'),
      record('today-1', '2026-03-16T08:00:00+01:00'),
      record('yesterday', '2026-03-15T20:00:00+01:00'),
      record('last-week', '2026-03-10T20:00:00+01:00'),
      record('month', '2026-03-03T20:00:00+01:00'),
      record('feb-2', '2026-02-20T20:00:00+01:00'),
      record('feb-1', '2026-02-02T20:00:00+01:00'),
      record('dec', '2025-12-31T20:00:00+01:00'),
      record('broken', ''),
    ];
    const groups = groupTranscriptionsByDate(records, 'de', new Date('2026-03-16T10:00:00+01:00'));
    const summary = groups.map(({ labelKey, labelFallback, date, items }) => [
      labelKey,
      labelFallback,
      date,
      items.map((r) => r.id),
    ]);
    expect(summary).toEqual([
      ['thisWeek', undefined, '2026-03-18', ['ahead']],
      ['today', undefined, '2026-03-16', ['today-2', 'today-1']],
      ['yesterday', undefined, '2026-03-15', ['yesterday']],
      ['lastWeek', undefined, '2026-03-10', ['last-week']],
      ['thisMonth', undefined, '2026-03-03', ['month']],
      ['monthYear', 'Februar 2026', '2026-02-20', ['feb-2', 'feb-1']],
      ['monthYear', 'Dezember 2025', '2025-12-31', ['dec']],
      ['older', undefined, '', ['broken']],
    ]);
  });

  it('names older months in the interface language', () => {
    const groups = groupTranscriptionsByDate(
      [record('r', '2026-12-05T12:00:00+01:00')],
      'en',
      new Date('2027-02-10T12:00:00+01:00'),
    );
    expect(groups[0]).toMatchObject({
      labelKey: 'monthYear',
      labelFallback: 'December 2026',
      date: '2026-12-05',
    });
  });

  it('gives no groups for no records', () => {
    expect(groupTranscriptionsByDate([], 'en', new Date())).toEqual([]);
  });
});
