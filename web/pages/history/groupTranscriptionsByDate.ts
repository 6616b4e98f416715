import type { Transcription } from '../../lib/desktopContract';

// "older" holds only records whose timestamp cannot be read, so that they stay in the list.
export type DateGroupLabelKey =
  | 'today'
  | 'yesterday'
  | 'thisWeek'
  | 'lastWeek'
  | 'thisMonth'
  | 'monthYear'
  | 'older';

export interface DateGroup<T = Transcription> {
  labelKey: DateGroupLabelKey;
  // For "monthYear" only: the month and year in the interface language ("December 2026").
  labelFallback?: string;
  // The local calendar day of the group's first record, "2026-12-05"; empty for "older".
  date: string;
  items: T[];
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');
const dayText = (day: Date) =>
  `${pad(day.getFullYear(), 4)}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;

// Local midnight, `daysBack` calendar days before `date`'s day; going through the calendar fields keeps
// a 23- or 25-hour day (a daylight saving change) one day long.
const startOfDay = (date: Date, daysBack = 0) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate() - daysBack);

// The history's date headings, newest first. Weeks start on Sunday in every language; a day of this or
// last week that lies in the previous month still counts as this or last week, and a timestamp later
// than today (a clock set ahead) as this week. Records keep the list's order inside their group.
export function groupTranscriptionsByDate<T extends Pick<Transcription, 'timestamp'>>(
  records: readonly T[],
  locale: string,
  now: Date = new Date(),
): DateGroup<T>[] {
  const today = startOfDay(now).getTime();
  const yesterday = startOfDay(now, 1).getTime();
  const thisWeek = startOfDay(now, now.getDay()).getTime();
  const lastWeek = startOfDay(now, now.getDay() + 7).getTime();
  const thisMonth = new Date(now.getFullYear(), now.getMonth(), 1).getTime();
  const monthYear = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric' });

  const groups = new Map<string, DateGroup<T>>();
  const add = (id: string, make: () => Omit<DateGroup<T>, 'items'>, record: T) => {
    let group = groups.get(id);
    if (!group) {
      group = { ...make(), items: [] };
      groups.set(id, group);
    }
    group.items.push(record);
  };

  for (const record of records) {
    const moment = new Date(record.timestamp);
    if (Number.isNaN(moment.getTime())) {
      add('older', () => ({ labelKey: 'older', date: '' }), record);
      continue;
    }
    const day = startOfDay(moment);
    const time = day.getTime();
    const simple = (labelKey: DateGroupLabelKey) => () => ({ labelKey, date: dayText(day) });
    if (time === today) add('today', simple('today'), record);
    else if (time === yesterday) add('yesterday', simple('yesterday'), record);
    else if (time >= thisWeek) add('thisWeek', simple('thisWeek'), record);
    else if (time >= lastWeek) add('lastWeek', simple('lastWeek'), record);
    else if (time >= thisMonth) add('thisMonth', simple('thisMonth'), record);
    else {
      const month = new Date(day.getFullYear(), day.getMonth(), 1);
      add(
        `month:${dayText(month)}`,
        () => ({ labelKey: 'monthYear', labelFallback: monthYear.format(month), date: dayText(day) }),
        record,
      );
    }
  }

  // Day texts of equal width sort like the days; sort() is stable, and no two groups share a day.
  return [...groups.values()].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}
