// The statistics figures: word counts, local days, the daily series and the summaries per scope,
// in a time zone with daylight saving.
import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import type { TeamStats } from '../../api/teams';
import { getRangePreset, type DateRange } from './rangePresets';
import {
  EMPTY_SUMMARY,
  TEAM_SCOPE,
  buildDailySeries,
  computeOwnStatistics,
  computeScopedStatistics,
  countWords,
  recordWords,
  toLocalDateKey,
  type StatisticsRecord,
} from './statisticsSummary';

useTimeZone('Europe/Berlin');

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
const range = (first: string, last: string): DateRange => ({
  start: new Date(`${first}T00:00:00`),
  end: new Date(`${last}T23:59:59.999`),
});
const zero = (date: string) => ({ date, words: 0, savedSeconds: 0, dictations: 0 });

describe('countWords', () => {
  const cases: [string, string | null | undefined, number][] = [
    ['absent', undefined, 0],
    ['null', null, 0],
    ['empty', '', 0],
    ['blank', ' \t\n ', 0],
    ['one word', 'Hello', 1],
    ['padded, mixed whitespace and line breaks', '  one  two\tthree\nfour\r\nfive ', 5],
    ['punctuation stays with its word', 'Well , then - yes.', 5],
    ['a no-break space separates', 'a\u00a0b', 2],
  ];
  it.each(cases)('%s', (_, text, expected) => expect(countWords(text)).toBe(expected));

  it('counts formatted_text, or raw_text when formatted_text is empty or absent', () => {
    const records: [StatisticsRecord, number][] = [
      [{ formatted_text: 'one two', raw_text: 'a b c' }, 2],
      [{ formatted_text: '', raw_text: 'a b c' }, 3],
      [{ formatted_text: null, raw_text: 'a b c' }, 3],
      [{ raw_text: 'a b c' }, 3],
      [{ formatted_text: '   ', raw_text: 'a b c' }, 0],
      [{}, 0],
    ];
    expect(records.map(([r]) => recordWords(r))).toEqual(records.map(([, n]) => n));
  });
});

describe('toLocalDateKey', () => {
  const cases: [string, string][] = [
    ['2026-03-07T22:59:59.999Z', '2026-03-07'],
    ['2026-03-07T23:00:00.000Z', '2026-03-08'],
    ['2026-03-29T00:59:59Z', '2026-03-29'], // the hour before the spring change
    ['2026-03-29T22:00:00Z', '2026-03-30'], // summer time: midnight is 22:00 UTC
    ['2026-10-24T21:59:59Z', '2026-10-24'],
    ['2026-10-24T22:00:00Z', '2026-10-25'], // the 25-hour day begins
    ['2026-10-25T22:59:59Z', '2026-10-25'], // and ends an hour later in UTC
    ['2025-12-31T23:30:00Z', '2026-01-01'],
  ];
  it.each(cases)('%s is %s in Berlin', (instant, key) => expect(toLocalDateKey(new Date(instant))).toBe(key));
});

describe('buildDailySeries', () => {
  interface Item {
    at?: string | null;
    n: number;
  }
  const of = (items: Item[], r?: DateRange) => buildDailySeries(items, (i) => i.at, (i) => i.n, r);

  it('groups by local day, oldest first, with time saved from the day\'s total words', () => {
    const items: Item[] = [
      { at: '2026-03-08T09:00:00+01:00', n: 2 },
      { at: '2026-03-07T22:30:00Z', n: 2 }, // 23:30 local, still the 7th
      { at: '2026-03-07T23:30:00Z', n: 5 }, // 00:30 local on the 8th
      { at: '2026-03-07T08:00:00+01:00', n: 2 },
      { at: 'yesterday', n: 100 },
      { at: null, n: 100 },
      { n: 100 },
    ];
    // Two days of 2 words each save 2 s apiece, yet 4 words on one day save 5 s.
    expect(of(items)).toEqual([
      { date: '2026-03-07', words: 4, savedSeconds: 5, dictations: 2 },
      { date: '2026-03-08', words: 7, savedSeconds: 8, dictations: 2 },
    ]);
  });

  it('gives every day of a range an entry, across a daylight saving change', () => {
    expect(of([{ at: '2026-03-29T12:00:00+02:00', n: 3 }], range('2026-03-27', '2026-03-31'))).toEqual([
      zero('2026-03-27'),
      zero('2026-03-28'),
      { date: '2026-03-29', words: 3, savedSeconds: 4, dictations: 1 },
      zero('2026-03-30'),
      zero('2026-03-31'),
    ]);
    const autumn = of([], getRangePreset('last7days').build(new Date('2026-10-28T12:00:00')));
    expect(autumn.map((d) => d.date)).toEqual(['22', '23', '24', '25', '26', '27', '28'].map((d) => `2026-10-${d}`));
  });

  it('keeps items outside the range and fills nothing for a range without valid ends', () => {
    const items = [{ at: '2026-03-01T12:00:00', n: 1 }];
    expect(of(items, range('2026-03-02', '2026-03-02')).map((d) => d.date)).toEqual(['2026-03-01', '2026-03-02']);
    expect(of(items, { start: new Date('2026-03-02'), end: new Date('x') })).toHaveLength(1);
    expect(of([], range('2026-03-03', '2026-03-02'))).toEqual([]);
  });
});

describe('computeOwnStatistics', () => {
  const at = '2026-03-10T10:00:00';
  const rec = (n: number, duration?: number | null): StatisticsRecord => ({ timestamp: at, formatted_text: words(n), duration_seconds: duration });

  // [case, records, words, dictations, saved seconds, wpm]
  const cases: [string, StatisticsRecord[], number, number, number, number][] = [
    ['a timed and an untimed record: speed from the timed one alone', [rec(120, 60), rec(30)], 150, 2, 180, 120],
    ['two timed records', [rec(120, 60), rec(30, 30)], 150, 2, 180, 100],
    ['zero, negative and null durations are untimed', [rec(50, 30), rec(40, 0), rec(40, -5), rec(40, null)], 170, 4, 204, 100],
    ['only untimed records', [rec(30), rec(10, 0)], 40, 2, 48, 0],
    ['rounded to the nearest whole', [rec(10, 7)], 10, 1, 12, 86],
    ['a record without a timestamp still counts in the figures', [{ formatted_text: words(5), duration_seconds: 5 }], 5, 1, 6, 60],
  ];
  it.each(cases)('%s', (_, records, totalWords, totalDictations, savedSeconds, avgWpm) => {
    expect(computeOwnStatistics(records).summary).toEqual({ totalWords, totalDictations, savedSeconds, avgWpm });
  });

  it('gives zeros and one zero entry per day for an empty range', () => {
    expect(computeOwnStatistics([], range('2026-02-27', '2026-03-01'))).toEqual({
      summary: EMPTY_SUMMARY,
      series: [zero('2026-02-27'), zero('2026-02-28'), zero('2026-03-01')],
    });
  });

  it('counts every record in the series, the untimed included', () => {
    const { series } = computeOwnStatistics([rec(120, 60), rec(30)], range('2026-03-10', '2026-03-10'));
    expect(series).toEqual([{ date: '2026-03-10', words: 150, savedSeconds: 180, dictations: 2 }]);
  });
});

describe('computeScopedStatistics', () => {
  const own = computeOwnStatistics(
    [
      { timestamp: '2026-03-10T10:00:00', formatted_text: words(120), duration_seconds: 60 },
      { timestamp: '2026-03-11T10:00:00', raw_text: words(30) },
    ],
    range('2026-03-09', '2026-03-11'),
  );
  const members = [
    { user_id: 'me', name: 'Dana', email: 'dana@example.com', words_month: 150, dictations_month: 2 },
    { user_id: 'kim', words_month: 500, dictations_month: 7 },
  ];
  const byDay = [
    { date: '2026-03-10', words: 600, dictations: 8 },
    { date: '2026-03-11', words: 50, dictations: 1 },
  ];
  const team = (extra: Partial<TeamStats> = {}): TeamStats => ({
    member_count: 2,
    active_members_week: 2,
    total_words_month: 650,
    total_dictations_month: 9,
    member_stats: members,
    by_day: byDay,
    ...extra,
  });
  const teamSeries = [
    { date: '2026-03-10', words: 600, dictations: 8, savedSeconds: 720 },
    { date: '2026-03-11', words: 50, dictations: 1, savedSeconds: 60 },
  ];
  const mapped = [
    { userId: 'me', name: 'Dana', email: 'dana@example.com', words: 150, dictations: 2, savedSeconds: 180 },
    { userId: 'kim', name: null, email: null, words: 500, dictations: 7, savedSeconds: 600 },
  ];
  const summary = (totalWords: number, totalDictations: number, savedSeconds: number, avgWpm: number) => ({
    totalWords,
    totalDictations,
    savedSeconds,
    avgWpm,
  });

  // [case, team statistics, scope, summary, series, members]
  const cases: [string, TeamStats | null, string, object, object[], object[]][] = [
    ['no team', null, TEAM_SCOPE, own.summary, own.series, []],
    ['no team, any scope', null, 'kim', own.summary, own.series, []],
    ['the whole team', team(), TEAM_SCOPE, summary(650, 9, 780, 120), teamSeries, mapped],
    ['the whole team without by_day rows', team({ by_day: [] }), TEAM_SCOPE, own.summary, own.series, mapped],
    ['the whole team without by_day', team({ by_day: undefined }), TEAM_SCOPE, own.summary, own.series, mapped],
    ['the user in the team', team(), 'me', summary(150, 2, 180, 120), own.series, mapped],
    ['another member', team(), 'kim', summary(500, 7, 600, 0), teamSeries, mapped],
    ['another member without by_day rows', team({ by_day: [] }), 'kim', summary(500, 7, 600, 0), own.series, mapped],
    ['an id outside the members', team(), 'nobody', EMPTY_SUMMARY, teamSeries, mapped],
    ['a team without member_stats', team({ member_stats: undefined }), 'kim', EMPTY_SUMMARY, teamSeries, []],
  ];
  it.each(cases)('%s', (_, stats, scope, expectedSummary, expectedSeries, expectedMembers) => {
    expect(computeScopedStatistics(own, stats, scope, 'me')).toEqual({
      summary: expectedSummary,
      byDay: expectedSeries,
      members: expectedMembers,
    });
  });

  it('leaves the team series as the service gave it, without filling days', () => {
    const sparse = computeScopedStatistics(own, team({ by_day: [byDay[1]] }), TEAM_SCOPE, 'me');
    expect(sparse.byDay.map((d) => d.date)).toEqual(['2026-03-11']);
    expect(own.series.map((d) => d.date)).toEqual(['2026-03-09', '2026-03-10', '2026-03-11']);
  });
});
