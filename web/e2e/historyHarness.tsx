// The history panel under the real session provider, for the page tests: the records come from the
// fake bridge's database, the home page's actions and the learn call are recorded in
// window.__historyHarness. Served only by the tests' development server.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../index.css';
import '../i18n';
import { configureServiceClients } from '../api/client';
import { TranscriptionHistory } from '../pages/history/TranscriptionHistory';
import { AuthProvider, useAuth } from '../providers/AuthProvider';

interface Harness {
  // Renews the list, as the home page does when its refresh counter changes.
  bump(): void;
  // [action, ...arguments] in call order: copy, download, retry, learn.
  actions: unknown[][];
  userId: string | null;
}

declare global {
  interface Window {
    __historyHarness?: Harness;
  }
}

configureServiceClients();
const actions: unknown[][] = [];
const record =
  (name: string) =>
  (...args: unknown[]) => {
    actions.push([name, ...args]);
  };
const onCopy = record('copy');
const onDownloadAudio = record('download');
const onRetry = record('retry');
const learnFromEdit = async (...args: unknown[]) => {
  actions.push(['learn', ...args]);
};

function Harness() {
  const [refreshKey, setRefreshKey] = useState(0);
  const { user } = useAuth();
  useEffect(() => {
    window.__historyHarness = { bump: () => setRefreshKey((key) => key + 1), actions, userId: user?.id ?? null };
  });
  // The body scrolls inside a panel of the home page's size.
  return (
    <TranscriptionHistory
      key={refreshKey}
      className="h-[600px] w-[720px]"
      onCopy={onCopy}
      onDownloadAudio={onDownloadAudio}
      onRetry={onRetry}
      learnFromEdit={learnFromEdit}
    />
  );
}

createRoot(document.getElementById('root')!).render(
  <AuthProvider>
    <Harness />
  </AuthProvider>,
);
