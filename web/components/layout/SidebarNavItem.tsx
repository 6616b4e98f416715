import type { LucideIcon } from 'lucide-react';
import { Link, useLocation } from 'react-router';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { isActivePath } from './navigation';

export interface SidebarNavItemProps {
  path: string;
  icon: LucideIcon;
  label: string;
  collapsed: boolean;
  disabled?: boolean;
  disabledHint?: string;
  onNavigate?: () => void;
}

const base = 'group relative flex items-center rounded-lg text-sm font-medium transition-colors';

export function SidebarNavItem({
  path,
  icon: Icon,
  label,
  collapsed,
  disabled = false,
  disabledHint = 'Coming Soon',
  onNavigate,
}: SidebarNavItemProps) {
  const { pathname } = useLocation();
  const layout = collapsed ? 'justify-center p-2' : 'gap-3 px-3 py-2';
  const hover = collapsed ? (
    <span
      role="tooltip"
      className="pointer-events-none absolute left-full z-50 ml-2 whitespace-nowrap rounded-sm bg-popover px-2 py-1 text-sm text-popover-foreground opacity-0 shadow-lg transition-opacity group-hover:opacity-100"
    >
      {disabled ? `${label} - ${disabledHint}` : label}
    </span>
  ) : null;

  if (disabled) {
    return (
      <div
        aria-disabled="true"
        title={disabledHint}
        data-nav-path={path}
        className={mergeClassNames(base, layout, 'cursor-not-allowed text-muted-foreground/50')}
      >
        <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
        {!collapsed && (
          <>
            <span className="truncate">{label}</span>
            <span className="ml-auto rounded bg-muted px-1.5 py-0.5 text-xs">Soon</span>
          </>
        )}
        {hover}
      </div>
    );
  }

  const active = isActivePath(pathname, path);
  return (
    <Link
      to={path}
      onClick={onNavigate}
      aria-label={collapsed ? label : undefined}
      aria-current={active ? 'page' : undefined}
      data-nav-path={path}
      className={mergeClassNames(
        base,
        layout,
        active ? 'bg-primary text-primary-foreground' : 'text-muted-foreground',
        'hover:bg-primary/80 hover:text-primary-foreground',
      )}
    >
      <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
      {!collapsed && <span className="truncate">{label}</span>}
      {hover}
    </Link>
  );
}
