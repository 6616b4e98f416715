import { Award, Bell, Heart, TrendingDown, TrendingUp, Users, type LucideIcon } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Notification } from '../../api/notifications';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { formatRelativeTime } from '../../lib/notifications/relativeTime';
import { useNotifications } from '../../providers/NotificationProvider';
import { Spinner } from '../ui/Spinner';

function iconOf(notification: Notification): { icon: LucideIcon; className: string } {
  switch (notification.type) {
    case 'word_milestone':
      return { icon: Award, className: 'text-amber-500' };
    case 'position_change':
      return notification.data?.direction === 'down'
        ? { icon: TrendingDown, className: 'text-orange-500' }
        : { icon: TrendingUp, className: 'text-emerald-500' };
    case 'like_received':
      return { icon: Heart, className: 'text-rose-500' };
    case 'team_join':
      return { icon: Users, className: 'text-blue-500' };
    default:
      return { icon: Bell, className: 'text-muted-foreground' };
  }
}

// The list under the header's bell. Titles and bodies are shown as the service sends them, as text.
export function NotificationsDropdown() {
  const { t } = useTranslation('common');
  const { isDropdownOpen, closeDropdown, notifications, unreadCount, total, isLoading, markAsRead, markAllAsRead, loadMore } =
    useNotifications();
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!isDropdownOpen) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (panel.current?.contains(target)) return;
      if (target?.closest?.('[data-notification-bell]')) return;
      closeDropdown();
    };
    // One timer turn later, so that the click that opened the panel does not close it.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown);
    };
  }, [isDropdownOpen, closeDropdown]);

  if (!isDropdownOpen) return null;
  const now = Date.now();

  return (
    <div
      ref={panel}
      data-testid="notifications-dropdown"
      className="absolute right-0 top-full z-50 mt-1 flex max-h-[28rem] w-96 flex-col overflow-hidden rounded-lg border border-border bg-card text-card-foreground shadow-lg"
    >
      <div className="flex items-center justify-between border-b border-border px-4 py-3">
        <h3 className="text-sm font-semibold">{t('notifications.title')}</h3>
        {unreadCount > 0 && (
          <button type="button" onClick={() => void markAllAsRead()} className="text-xs text-primary hover:underline">
            {t('notifications.markAllRead')}
          </button>
        )}
      </div>
      <div className="flex-1 overflow-y-auto">
        {isLoading && notifications.length === 0 ? (
          <div className="flex justify-center py-8">
            <Spinner />
          </div>
        ) : notifications.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-8 text-sm text-muted-foreground">
            <Bell className="h-8 w-8 opacity-30" />
            {t('notifications.empty')}
          </div>
        ) : (
          <ul>
            {notifications.map((n) => {
              const { icon: Icon, className } = iconOf(n);
              return (
                <li key={n.id}>
                  <button
                    type="button"
                    data-notification-id={n.id}
                    data-read={n.read ? 'true' : 'false'}
                    onClick={() => {
                      if (!n.read) void markAsRead(n.id);
                    }}
                    className={mergeClassNames(
                      'flex w-full items-start gap-3 px-4 py-3 text-left hover:bg-accent/50',
                      n.read ? 'cursor-default' : 'cursor-pointer',
                    )}
                  >
                    <span className={mergeClassNames('mt-1.5 h-2 w-2 shrink-0 rounded-full', !n.read && 'bg-primary')} />
                    <Icon className={mergeClassNames('mt-0.5 h-4 w-4 shrink-0', className)} aria-hidden="true" />
                    <span className="min-w-0 flex-1">
                      <span className={mergeClassNames('block text-sm', !n.read && 'font-semibold')}>{n.title}</span>
                      <span className="block text-xs text-muted-foreground">{n.body}</span>
                      <span className="mt-1 block text-xs text-muted-foreground">{formatRelativeTime(n.created_at, now, t)}</span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {notifications.length > 0 && notifications.length < total && (
          <button
            type="button"
            onClick={() => void loadMore()}
            className="w-full border-t border-border py-2 text-sm text-primary hover:bg-accent/50"
          >
            {t('notifications.loadMore')}
          </button>
        )}
      </div>
    </div>
  );
}
