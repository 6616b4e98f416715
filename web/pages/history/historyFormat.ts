// The time and duration in the header line of a history entry.

export interface DurationUnits {
  minutes: string;
  seconds: string;
}

// The time of day of `timestamp` in local time, by the conventions of `locale` ("3:05 PM", "15:05");
// empty when the timestamp cannot be read.
export function formatHistoryTime(timestamp: string, locale: string): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return '';
  return new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(date);
}

// "42s", "1m 15s", "2m" for a recording's length, rounded to whole seconds first; empty when there is
// no length (absent, 0, negative or not a number).
export function formatHistoryDuration(seconds: number | null | undefined, units: DurationUnits): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds <= 0) return '';
  const total = Math.round(seconds);
  if (total < 60) return `${total}${units.seconds}`;
  const minutes = Math.floor(total / 60);
  const rest = total % 60;
  return rest === 0 ? `${minutes}${units.minutes}` : `${minutes}${units.minutes} ${rest}${units.seconds}`;
}
