// The figures of the statistics page for a range and a scope: the user's own, counted from the
// transcription records the service holds, and the team's and its members' from the team statistics.
import type { TeamStats } from '../../api/teams';
import { estimateSavedSeconds } from '../../lib/savedTime';
import type { DateRange } from './rangePresets';

export interface StatisticsSummary {
  totalWords: number;
  totalDictations: number;
  savedSeconds: number;
  avgWpm: number;
}

export interface DailyStat {
  // The local calendar date, "2025-03-07".
  date: string;
  words: number;
  savedSeconds: number;
  dictations: number;
}

export interface MemberStat {
  userId: string;
  name: string | null;
  email: string | null;
  words: number;
  dictations: number;
  savedSeconds: number;
}

// The fields of a service transcription record that the figures read.
export interface StatisticsRecord {
  timestamp?: string | null;
  formatted_text?: string | null;
  raw_text?: string | null;
  duration_seconds?: number | null;
}

// The scope value for the whole team; any other scope value is one member's user id.
export const TEAM_SCOPE = '__team__';

export const EMPTY_SUMMARY: StatisticsSummary = Object.freeze({
  totalWords: 0,
  totalDictations: 0,
  savedSeconds: 0,
  avgWpm: 0,
});

// The white-space-separated words of a text; 0 for an absent or blank one.
export function countWords(text: string | null | undefined): number {
  const trimmed = text?.trim();
  return trimmed ? trimmed.split(/\s+/).length : 0;
}

// The words of a record: those of formatted_text, or of raw_text when formatted_text is empty or absent.
export function recordWords(record: StatisticsRecord): number {
  return countWords(record.formatted_text ? record.formatted_text : record.raw_text);
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

// The local calendar date of `date` as "YYYY-MM-DD".
export function toLocalDateKey(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

export type Timestamp = string | number | Date;

// Milliseconds of a timestamp, or null when there is none or it does not parse.
export function timestampMs(value: Timestamp | null | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const ms = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isNaN(ms) ? null : ms;
}

// One entry per local day that has items, oldest first; with a range, every day of it from its first
// to its last, both included, has an entry (zeros where nothing was dictated). Items without a
// parsable timestamp are left out.
export function buildDailySeries<T>(
  items: readonly T[],
  timestampOf: (item: T) => Timestamp | null | undefined,
  wordsOf: (item: T) => number,
  range?: DateRange | null,
): DailyStat[] {
  const days = new Map<string, DailyStat>();
  for (const item of items) {
    const ms = timestampMs(timestampOf(item));
    if (ms === null) continue;
    const date = toLocalDateKey(new Date(ms));
    const day = days.get(date) ?? { date, words: 0, savedSeconds: 0, dictations: 0 };
    day.words += wordsOf(item);
    day.dictations += 1;
    day.savedSeconds = estimateSavedSeconds(day.words);
    days.set(date, day);
  }
  if (range && timestampMs(range.start) !== null && timestampMs(range.end) !== null) {
    const { start, end } = range;
    const lastDay = new Date(end.getFullYear(), end.getMonth(), end.getDate()).getTime();
    // Calendar-field steps: a 23- or 25-hour day still moves on by one date.
    for (let i = 0; ; i++) {
      const day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
      if (day.getTime() > lastDay) break;
      const date = toLocalDateKey(day);
      if (!days.has(date)) days.set(date, { date, words: 0, savedSeconds: 0, dictations: 0 });
    }
  }
  return [...days.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

export interface OwnStatistics {
  summary: StatisticsSummary;
  series: DailyStat[];
}

// The user's own figures from the records of a range. Speed is timed words over timed minutes: only
// the words of records with a duration above 0 are divided by their minutes (0 without any), while
// the words, dictations, time saved and the series count every record.
export function computeOwnStatistics(records: readonly StatisticsRecord[], range?: DateRange | null): OwnStatistics {
  let words = 0;
  let timedWords = 0;
  let timedSeconds = 0;
  // Each record's words are counted once, for the figures and the series alike.
  const counted: { timestamp: StatisticsRecord['timestamp']; words: number }[] = [];
  for (const record of records) {
    const count = recordWords(record);
    counted.push({ timestamp: record.timestamp, words: count });
    words += count;
    const duration = record.duration_seconds;
    if (typeof duration === 'number' && duration > 0) {
      timedWords += count;
      timedSeconds += duration;
    }
  }
  const avgWpm = timedSeconds > 0 ? Math.round(timedWords / (timedSeconds / 60)) : 0;
  return {
    summary: { totalWords: words, totalDictations: records.length, savedSeconds: estimateSavedSeconds(words), avgWpm },
    series: buildDailySeries(counted, (r) => r.timestamp, (r) => r.words, range),
  };
}

export interface ScopedStatistics {
  summary: StatisticsSummary;
  byDay: DailyStat[];
  members: MemberStat[];
}

// What the page shows for a scope. Without team statistics (no team) the user's own figures.
// In a team: the members from member_stats; the team's series from by_day, or the user's own series
// when by_day has no rows. The average speed is always the user's own, and 0 for another member.
export function computeScopedStatistics(
  own: OwnStatistics,
  team: TeamStats | null | undefined,
  scope: string,
  userId: string,
): ScopedStatistics {
  if (!team) return { summary: own.summary, byDay: own.series, members: [] };
  const members: MemberStat[] = (team.member_stats ?? []).map((m) => ({
    userId: m.user_id,
    name: m.name ?? null,
    email: m.email ?? null,
    words: m.words_month,
    dictations: m.dictations_month,
    savedSeconds: estimateSavedSeconds(m.words_month),
  }));
  const teamDays = team.by_day ?? [];
  const teamSeries: DailyStat[] = teamDays.length
    ? teamDays.map((d) => ({ date: d.date, words: d.words, dictations: d.dictations, savedSeconds: estimateSavedSeconds(d.words) }))
    : own.series;
  if (scope === TEAM_SCOPE) {
    const summary = teamDays.length
      ? {
          totalWords: team.total_words_month,
          totalDictations: team.total_dictations_month,
          savedSeconds: estimateSavedSeconds(team.total_words_month),
          avgWpm: own.summary.avgWpm,
        }
      : own.summary;
    return { summary, byDay: teamSeries, members };
  }
  const isOwn = scope === userId;
  const member = members.find((m) => m.userId === scope);
  return {
    summary: {
      totalWords: member?.words ?? 0,
      totalDictations: member?.dictations ?? 0,
      savedSeconds: member?.savedSeconds ?? 0,
      avgWpm: isOwn ? own.summary.avgWpm : 0,
    },
    byDay: isOwn ? own.series : teamSeries,
    members,
  };
}
