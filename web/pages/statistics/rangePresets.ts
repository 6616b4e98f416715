// The date ranges the statistics page offers. A range runs from 00:00:00.000 local time of its
// first day to 23:59:59.999 of its last day, both ends included; weeks begin on Monday.

export interface DateRange {
  start: Date;
  end: Date;
}

export type RangePresetId = 'today' | 'last7days' | 'thisWeek' | 'last30days' | 'thisMonth' | 'allTime' | 'custom';

export interface RangePreset {
  id: RangePresetId;
  labelKey: string;
  // `now` is the moment the preset is chosen; `createdAt` is the account's creation time (allTime only).
  build: (now: Date, createdAt?: Date | string | null) => DateRange;
}

// Where allTime begins for an account whose record carries no creation time: 1 January 2025 in the
// time zone of the moment of the call.
const allTimeFallbackStart = () => new Date(2025, 0, 1);

// Day arithmetic goes through the calendar fields, so a day that is 23 or 25 hours long (a daylight
// saving change) still moves by exactly one calendar day.
const startOfDay = (date: Date, daysBack = 0) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate() - daysBack);
const endOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999);

const untilToday = (now: Date, start: Date): DateRange => ({ start, end: endOfDay(now) });

// The creation time as a date, or null when it is absent or does not parse.
function creationDate(createdAt: Date | string | null | undefined): Date | null {
  if (createdAt === undefined || createdAt === null || createdAt === '') return null;
  const date = createdAt instanceof Date ? createdAt : new Date(createdAt);
  return Number.isNaN(date.getTime()) ? null : date;
}

// In menu order.
export const RANGE_PRESETS: readonly RangePreset[] = [
  { id: 'today', labelKey: 'ranges.today', build: (now) => untilToday(now, startOfDay(now)) },
  { id: 'last7days', labelKey: 'ranges.last7days', build: (now) => untilToday(now, startOfDay(now, 6)) },
  {
    id: 'thisWeek',
    labelKey: 'ranges.thisWeek',
    // getDay() counts from Sunday; the days since Monday are (day + 6) mod 7.
    build: (now) => untilToday(now, startOfDay(now, (now.getDay() + 6) % 7)),
  },
  { id: 'last30days', labelKey: 'ranges.last30days', build: (now) => untilToday(now, startOfDay(now, 29)) },
  {
    id: 'thisMonth',
    labelKey: 'ranges.thisMonth',
    build: (now) => untilToday(now, new Date(now.getFullYear(), now.getMonth(), 1)),
  },
  {
    id: 'allTime',
    labelKey: 'ranges.allTime',
    build: (now, createdAt) => untilToday(now, startOfDay(creationDate(createdAt) ?? allTimeFallbackStart())),
  },
  // Today until the page replaces it with the range the user picked.
  { id: 'custom', labelKey: 'ranges.custom', build: (now) => untilToday(now, startOfDay(now)) },
];

export const DEFAULT_RANGE_PRESET: RangePresetId = 'thisMonth';

// Throws "Unknown preset: <id>" for an id outside RANGE_PRESETS.
export function getRangePreset(id: string): RangePreset {
  const preset = RANGE_PRESETS.find((p) => p.id === id);
  if (!preset) throw new Error(`Unknown preset: ${id}`);
  return preset;
}
