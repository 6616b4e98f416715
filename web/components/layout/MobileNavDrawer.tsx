import { X } from 'lucide-react';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppVersion } from '../../lib/appVersion';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { DRAWER_MAIN_ENTRIES, LOWER_ENTRIES, type NavEntry } from './navigation';
import { SidebarNavItem } from './SidebarNavItem';

export interface MobileNavDrawerProps {
  open: boolean;
  onClose: () => void;
}

export function MobileNavDrawer({ open, onClose }: MobileNavDrawerProps) {
  const { t } = useTranslation('common');
  const version = useAppVersion();

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.body.style.overflow = previous;
    };
  }, [open, onClose]);

  const item = (entry: NavEntry) => (
    <SidebarNavItem
      key={entry.path}
      path={entry.path}
      icon={entry.icon}
      label={t(entry.labelKey)}
      collapsed={false}
      disabled={entry.disabled}
      onNavigate={onClose}
    />
  );

  return (
    <div className="md:hidden" data-drawer={open ? 'open' : 'closed'}>
      <div
        data-testid="drawer-backdrop"
        onClick={onClose}
        className={mergeClassNames(
          'fixed inset-0 z-40 bg-black/50 transition-opacity duration-300',
          open ? 'opacity-100' : 'pointer-events-none opacity-0',
        )}
      />
      <aside
        aria-hidden={!open}
        inert={!open}
        className={mergeClassNames(
          'fixed inset-y-0 left-0 z-50 flex w-72 flex-col border-r border-border bg-card transition-transform duration-300',
          open ? 'translate-x-0' : '-translate-x-full',
        )}
      >
        <div className="flex h-14 shrink-0 items-center justify-between border-b border-border px-4">
          <span className="font-heading text-lg font-semibold">Voxlane</span>
          <button type="button" onClick={onClose} aria-label={t('aria.closeMenu')} className="rounded-md p-1.5 text-muted-foreground hover:bg-accent/50">
            <X className="h-4 w-4" />
          </button>
        </div>
        <nav className="flex-1 space-y-1 overflow-y-auto p-3">{DRAWER_MAIN_ENTRIES.map(item)}</nav>
        <div className="mx-3 h-px bg-border" />
        <nav className="space-y-1 p-3">{LOWER_ENTRIES.map(item)}</nav>
        <div className="border-t border-border p-3 text-xs text-muted-foreground">{version ? `v${version}` : ''}</div>
      </aside>
    </div>
  );
}
