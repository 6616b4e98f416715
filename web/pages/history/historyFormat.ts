// The time and duration in the header line of a history entry.
import { estimateSavedSeconds } from '../../lib/savedTime';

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

// The words of a text: the pieces between runs of white space.
export function countWords(text: string | null | undefined): number {
  return text ? text.split(/\s+/).filter(Boolean).length : 0;
}

// The entry's time-saved chip text ("14s", "2m 0s": the seconds always written, the unit letters the
// same in every language), from the formatted text or else the raw one; undefined under five words.
export function formatEntrySavedTime(formattedText: string | null | undefined, rawText: string | null | undefined) {
  const words = countWords(formattedText || rawText);
  if (words < 5) return undefined;
  const seconds = estimateSavedSeconds(words);
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}
