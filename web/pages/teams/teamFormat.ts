// Figures of the team pages.

// The typing time the words would have taken at 50 words a minute: "48s", "2m", "1h 2m".
export function formatTimeSaved(words: number): string {
  const seconds = Math.round((words * 60) / 50);
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  const restSeconds = seconds % 60;
  if (minutes < 60) return restSeconds === 0 ? `${minutes}m` : `${minutes}m ${restSeconds}s`;
  const hours = Math.floor(minutes / 60);
  const restMinutes = minutes % 60;
  return restMinutes === 0 ? `${hours}h` : `${hours}h ${restMinutes}m`;
}

// An address of the invite page: no blanks, one "@", a dot with text on both sides after it.
export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
