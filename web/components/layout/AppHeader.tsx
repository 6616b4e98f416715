import { ArrowDownToLine, Bell, LogOut, Menu, Moon, Settings, Sun, User } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { emit, subscribe } from '../../lib/bridge';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useTheme } from '../../providers/ThemeProvider';
import { useUpdate } from '../../providers/UpdateProvider';
import { useAuth } from '../../providers/AuthProvider';
import { useNotifications } from '../../providers/NotificationProvider';
import { NotificationsDropdown } from '../notifications/NotificationsDropdown';
import { badgeText } from './navigation';

export interface AppHeaderProps {
  onMenuClick?: () => void;
  // The community status chip, first in the row (its own provider fills it in).
  communityChip?: ReactNode;
}

const headerButton = 'rounded-md p-1.5 text-muted-foreground hover:bg-accent/50';

export function AppHeader({ onMenuClick, communityChip }: AppHeaderProps) {
  const { t } = useTranslation('common');
  return (
    <>
      {onMenuClick && (
        <button
          type="button"
          onClick={onMenuClick}
          aria-label={t('header.toggleMenu')}
          className={mergeClassNames(headerButton, 'fixed left-20 top-0 z-40 md:hidden')}
        >
          <Menu className="h-4 w-4" />
        </button>
      )}
      <div className="fixed right-0 top-0 z-40 flex h-8 items-center gap-1 px-3">
        {communityChip}
        <UpdateButton />
        <ThemeSwitch />
        <NotificationBell />
        <UserMenu />
      </div>
    </>
  );
}

// The update provider's value as this button reads it.
interface UpdateView {
  updateAvailable?: boolean;
  isDownloading?: boolean;
  downloadProgress?: number;
  updateVersion?: string | null;
  installUpdate?: () => unknown;
}

function UpdateButton() {
  const { t } = useTranslation('common');
  const update: UpdateView = useUpdate();
  if (!update.updateAvailable && !update.isDownloading) return null;
  const installing = Boolean(update.isDownloading);
  const progress = Math.max(0, Math.min(100, update.downloadProgress ?? 0));
  return (
    <button
      type="button"
      disabled={installing}
      onClick={() => void Promise.resolve(update.installUpdate?.()).catch(() => {})}
      title={update.updateVersion ? `v${update.updateVersion}` : undefined}
      className={mergeClassNames(
        'relative flex items-center gap-1 overflow-hidden rounded-full px-2 py-0.5 text-xs font-medium text-cyan-600 dark:text-cyan-400',
        installing ? 'bg-cyan-500/20' : 'animate-update-pulse bg-cyan-500/10 hover:bg-cyan-500/20',
      )}
    >
      {installing && <span className="absolute inset-y-0 left-0 bg-cyan-500/30" style={{ width: `${progress}%` }} />}
      <ArrowDownToLine className="relative h-3.5 w-3.5" />
      <span className="relative">
        {installing ? (progress > 0 ? `${Math.round(progress)}%` : t('updates.installing', 'Installing...')) : t('updates.badge', 'Update')}
      </span>
    </button>
  );
}

// The header's dark switch: it flips the application's theme setting, the same one the System page
// shows, and tells an overlay that loads later the current state when it says it is ready.
function ThemeSwitch() {
  const { t } = useTranslation('common');
  const { resolvedTheme, setTheme } = useTheme();
  const dark = resolvedTheme === 'dark';
  const current = useRef(resolvedTheme);
  current.current = resolvedTheme;

  useEffect(() => subscribe('overlay:ready', () => void emit('theme-changed', { theme: current.current }).catch(() => {})), []);

  return (
    <button type="button" onClick={() => setTheme(dark ? 'light' : 'dark')} aria-label={t('header.toggleTheme')} className={headerButton}>
      {dark ? <Moon className="h-4 w-4" /> : <Sun className="h-4 w-4" />}
    </button>
  );
}

function NotificationBell() {
  const { t } = useTranslation('common');
  const { unreadCount, toggleDropdown } = useNotifications();
  const badge = badgeText(unreadCount);
  return (
    <div className="relative">
      <button
        type="button"
        data-notification-bell=""
        onClick={toggleDropdown}
        aria-label={t('header.notifications')}
        className={mergeClassNames(headerButton, 'relative')}
      >
        <Bell className="h-4 w-4" />
        {badge && (
          <span
            data-testid="notification-badge"
            className="absolute -right-0.5 -top-0.5 flex h-3.5 min-w-3.5 items-center justify-center rounded-full bg-destructive px-0.5 text-[8px] font-bold leading-none text-destructive-foreground"
          >
            {badge}
          </span>
        )}
      </button>
      <NotificationsDropdown />
    </div>
  );
}

function UserMenu() {
  const { t } = useTranslation(['common', 'settings']);
  const navigate = useNavigate();
  const { logout } = useAuth();
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!area.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  // Each entry closes the menu before its action runs.
  const entry = (icon: ReactNode, label: string, action: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-accent"
      onClick={() => {
        setOpen(false);
        action();
      }}
    >
      {icon}
      {label}
    </button>
  );
  return (
    <div ref={area} className="relative">
      <button
        type="button"
        onClick={() => setOpen((o) => !o)}
        aria-label={t('header.userMenu')}
        aria-expanded={open}
        className={mergeClassNames(headerButton, 'p-1')}
      >
        <span className="flex h-5 w-5 items-center justify-center rounded-full bg-primary/10">
          <User className="h-3 w-3 text-primary" />
        </span>
      </button>
      {open && (
        <div role="menu" className="absolute right-0 top-full z-50 mt-1 w-40 rounded-lg bg-card p-1 shadow-lg">
          {entry(<Settings className="h-4 w-4" />, t('settings:title', 'Settings'), () => navigate('/settings'))}
          {entry(<LogOut className="h-4 w-4" />, t('settings:account.security.logoutButton', 'Log out'), () =>
            // The session retries a failed removal of the stored tokens and logs what stays.
            logout().catch((error: unknown) => console.error('[Auth] Log out failed:', error)),
          )}
        </div>
      )}
    </div>
  );
}
