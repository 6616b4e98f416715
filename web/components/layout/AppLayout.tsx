import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Outlet } from 'react-router';
import { DRAG_REGION_ATTRIBUTE } from '../../lib/bridge';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { AppHeader } from './AppHeader';
import { MobileNavDrawer } from './MobileNavDrawer';
import { SIDEBAR_COLLAPSED_KEY } from './navigation';
import { Sidebar } from './Sidebar';

function readCollapsed(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_COLLAPSED_KEY) === 'true';
  } catch {
    return false;
  }
}

export interface AppLayoutProps {
  children?: ReactNode;
  // The header's community chip, and the work that runs behind every application page (the notes
  // hotkey's capture): given by the route table, since both belong to their pages.
  communityChip?: ReactNode;
  behind?: ReactNode;
}

// The frame of every application page: sidebar, header, drawer and the content card.
export function AppLayout({ children, communityChip, behind }: AppLayoutProps) {
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [drawerOpen, setDrawerOpen] = useState(false);

  useEffect(() => {
    try {
      localStorage.setItem(SIDEBAR_COLLAPSED_KEY, String(collapsed));
    } catch {
      // Kept for this page's life.
    }
  }, [collapsed]);

  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  return (
    <div data-layout="AppLayout" className="min-h-screen bg-background text-foreground">
      {behind}
      <Sidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} />
      <MobileNavDrawer open={drawerOpen} onClose={closeDrawer} />
      <AppHeader onMenuClick={() => setDrawerOpen((o) => !o)} communityChip={communityChip} />
      <main
        data-main-area=""
        className={mergeClassNames('pl-0 transition-[padding] duration-300', collapsed ? 'md:pl-16' : 'md:pl-64')}
      >
        <div className="h-8" {...{ [DRAG_REGION_ATTRIBUTE]: '' }} />
        <div className="h-[calc(100vh-2rem)] p-2 md:p-3">
          <div className="h-full overflow-y-auto rounded-xl bg-card p-4 shadow-sm md:p-6" data-slot="app-content-card">{children ?? <Outlet />}</div>
        </div>
      </main>
    </div>
  );
}
