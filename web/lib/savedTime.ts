// The figures of the home statistics strip: time saved against typing, and compact word counts.

// The typing speed, in words per minute, that time saved is measured against. The time spent
// dictating is not subtracted.
export const TYPING_WPM = 50;

// Whole seconds it takes to type `words` words; 0 for anything that is not a positive number.
export function estimateSavedSeconds(words: number): number {
  if (!Number.isFinite(words) || words <= 0) return 0;
  return Math.round((words * 60) / TYPING_WPM);
}

// "59s", "1m 30s", "2m", "1h 1m", "1h" for the time `words` words save; from an hour on the seconds
// are dropped. The unit letters are the same in every language.
export function formatSavedTime(words: number): string {
  const seconds = estimateSavedSeconds(words);
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return seconds % 60 === 0 ? `${minutes}m` : `${minutes}m ${seconds % 60}s`;
  const hours = Math.floor(minutes / 60);
  return minutes % 60 === 0 ? `${hours}h` : `${hours}h ${minutes % 60}m`;
}

// "2.5M" from a million on; below that the number with the webview's digit grouping ("12,345").
export function formatCompactNumber(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  return n.toLocaleString();
}
