const MS_PER_DAY = 86_400_000;

function localMidnight(time: Date): number {
  return new Date(time.getFullYear(), time.getMonth(), time.getDate()).getTime();
}

// How a note's card dates it, in the interface language: the time of day today, `yesterday` (the
// translated word) for yesterday, the weekday within the last week or for a time still ahead, else
// the short month and the day. Days are counted by the calendar of the local time zone, not in
// spans of 24 hours, so a note from late last evening reads "Yesterday" and not a bare time.
export function formatNoteDate(time: string, locale: string, yesterday: string, now: Date = new Date()): string {
  const date = new Date(time);
  // Rounded: a day across a change of daylight saving time is an hour longer or shorter.
  const days = Math.round((localMidnight(now) - localMidnight(date)) / MS_PER_DAY);
  if (days === 0) return date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
  if (days === 1) return yesterday;
  if (days < 7) return date.toLocaleDateString(locale, { weekday: 'long' });
  return date.toLocaleDateString(locale, { month: 'short', day: 'numeric' });
}
