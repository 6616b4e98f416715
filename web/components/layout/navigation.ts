// The chrome's navigation: the entries of the sidebar and the drawer, which entry is active, and the
// bell's badge text.
import { Book, ChartColumn, CircleHelp, FileText, House, Scissors, Settings, Type, Users, type LucideIcon } from 'lucide-react';

export interface NavEntry {
  path: string;
  icon: LucideIcon;
  // A key of the namespace "common".
  labelKey: string;
  disabled?: boolean;
}

export const MAIN_ENTRIES: NavEntry[] = [
  { path: '/', icon: House, labelKey: 'nav.home' },
  { path: '/dictionary', icon: Book, labelKey: 'nav.dictionary' },
  { path: '/snippets', icon: Scissors, labelKey: 'nav.snippets' },
  { path: '/style', icon: Type, labelKey: 'nav.style' },
  { path: '/notes', icon: FileText, labelKey: 'nav.notes' },
  { path: '/statistics', icon: ChartColumn, labelKey: 'nav.statistics' },
];

export const TEAM_ENTRY: NavEntry = { path: '/settings/team', icon: Users, labelKey: 'nav.team' };

export const LOWER_ENTRIES: NavEntry[] = [
  { path: '/settings', icon: Settings, labelKey: 'nav.settings' },
  { path: '/help', icon: CircleHelp, labelKey: 'nav.help' },
];

// The drawer has no statistics entry, and offers only home and the dictionary of the main ones.
const DRAWER_ENABLED = new Set(['/', '/dictionary']);
export const DRAWER_MAIN_ENTRIES: NavEntry[] = MAIN_ENTRIES.filter((e) => e.path !== '/statistics').map((e) => ({
  ...e,
  disabled: !DRAWER_ENABLED.has(e.path),
}));

// Active on its own path, or (every entry but "/") on a path beneath it; letter case does not count.
export function isActivePath(current: string, entry: string): boolean {
  const here = current.toLowerCase();
  const path = entry.toLowerCase();
  if (here === path) return true;
  if (path === '/') return false;
  return here.startsWith(path.endsWith('/') ? path : `${path}/`);
}

// The bell's badge: nothing at 0, the count up to 99, then "99+".
export function badgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? '99+' : String(count);
}

export const SIDEBAR_COLLAPSED_KEY = 'sidebar-collapsed';
