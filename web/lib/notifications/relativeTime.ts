// How long ago a notification arrived, in whole minutes, hours or days rounded down; a week or more
// shows the date in the webview's own date format.
export type CountTranslate = (key: string, options?: { count: number }) => string;

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelativeTime(createdAt: string, now: number, t: CountTranslate): string {
  const created = Date.parse(createdAt);
  if (Number.isNaN(created)) return '';
  const elapsed = now - created;
  if (elapsed < MINUTE) return t('notifications.timeAgo.now');
  if (elapsed < HOUR) return t('notifications.timeAgo.minutes', { count: Math.floor(elapsed / MINUTE) });
  if (elapsed < DAY) return t('notifications.timeAgo.hours', { count: Math.floor(elapsed / HOUR) });
  if (elapsed < 2 * DAY) return t('notifications.timeAgo.yesterday');
  if (elapsed < 7 * DAY) return t('notifications.timeAgo.days', { count: Math.floor(elapsed / DAY) });
  return new Date(created).toLocaleDateString();
}
