// The home statistics strip under the real session and community providers, for the page tests: a
// test drives it through window.__statsHarness. Served only by the tests' development server.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, useLocation } from 'react-router';
import '../index.css';
import '../i18n';
import { configureServiceClients } from '../api/client';
import { StatsBar } from '../pages/home/StatsBar';
import { AuthProvider, useAuth } from '../providers/AuthProvider';
import { CommunityProvider, useCommunity, type CommunitySyncResult } from '../providers/CommunityProvider';

interface Harness {
  // Raises the strip's refreshKey, as the home page does after a dictation.
  bump(): void;
  syncStats(): Promise<CommunitySyncResult>;
  login(email: string, password: string): Promise<void>;
  logout(): Promise<void>;
  status: string;
  userId: string | null;
  profileWords: number | null;
}

declare global {
  interface Window {
    __statsHarness?: Harness;
  }
}

configureServiceClients();

function Harness() {
  const [refreshKey, setRefreshKey] = useState(0);
  const auth = useAuth();
  const community = useCommunity();
  const location = useLocation();
  // Mounted once a user is signed in, as on the home page behind the gates; it stays for a sign-out.
  const [mounted, setMounted] = useState(false);
  if (auth.user && !mounted) setMounted(true);
  useEffect(() => {
    window.__statsHarness = {
      bump: () => setRefreshKey((key) => key + 1),
      syncStats: community.syncStats,
      login: auth.login,
      logout: auth.logout,
      status: auth.status,
      userId: auth.user?.id ?? null,
      profileWords: community.profile?.total_words ?? null,
    };
  });
  return (
    <>
      {mounted && <StatsBar refreshKey={refreshKey} />}
      <p data-testid="path">{location.pathname}</p>
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <MemoryRouter>
    <AuthProvider>
      <CommunityProvider>
        <Harness />
      </CommunityProvider>
    </AuthProvider>
  </MemoryRouter>,
);
