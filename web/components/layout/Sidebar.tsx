import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useAppVersion } from '../../lib/appVersion';
import { DRAG_REGION_ATTRIBUTE } from '../../lib/bridge';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { TeamSidebarCard } from '../teams/TeamSidebarCard';
import { useTeam } from '../../providers/TeamProvider';
import { LOWER_ENTRIES, MAIN_ENTRIES, TEAM_ENTRY, type NavEntry } from './navigation';
import { SidebarNavItem } from './SidebarNavItem';

export interface SidebarProps {
  collapsed: boolean;
  onToggle: () => void;
}

export function Sidebar({ collapsed, onToggle }: SidebarProps) {
  const { t } = useTranslation('common');
  const { hasTeam } = useTeam();
  const version = useAppVersion();

  const item = (entry: NavEntry) => (
    <SidebarNavItem key={entry.path} path={entry.path} icon={entry.icon} label={t(entry.labelKey)} collapsed={collapsed} />
  );
  const toggleTitle = collapsed ? t('sidebar.expand') : t('sidebar.collapse');

  return (
    <aside
      data-sidebar={collapsed ? 'collapsed' : 'expanded'}
      className={mergeClassNames(
        'fixed inset-y-0 left-0 z-30 hidden flex-col bg-background transition-[width] duration-300 md:flex',
        collapsed ? 'w-16' : 'w-64',
      )}
    >
      <div className="h-8 shrink-0" {...{ [DRAG_REGION_ATTRIBUTE]: '' }} />
      <div className={mergeClassNames('flex h-12 shrink-0 items-center px-3', collapsed && 'justify-center')}>
        {collapsed ? (
          <img src="/voxlane-icon.svg" alt="Voxlane" className="h-6 w-6" />
        ) : (
          <img src="/voxlane-logo.svg" alt="Voxlane" className="h-6" />
        )}
      </div>
      <nav className="flex-1 space-y-1 overflow-y-auto p-3">
        {MAIN_ENTRIES.map(item)}
        {hasTeam ? item(TEAM_ENTRY) : <TeamSidebarCard collapsed={collapsed} />}
      </nav>
      <div className="mx-3 h-px bg-border/50" />
      <nav className="space-y-1 p-3">{LOWER_ENTRIES.map(item)}</nav>
      <div className={mergeClassNames('flex items-center p-3', collapsed ? 'justify-center' : 'justify-between')}>
        {!collapsed && <span className="text-xs text-muted-foreground">{version ? `v${version}` : ''}</span>}
        <button
          type="button"
          onClick={onToggle}
          title={toggleTitle}
          aria-label={toggleTitle}
          className="rounded-md p-1.5 text-muted-foreground hover:bg-accent/50"
        >
          {collapsed ? <ChevronRight className="h-4 w-4" /> : <ChevronLeft className="h-4 w-4" />}
        </button>
      </div>
    </aside>
  );
}
