// The update provider alone, for the page tests: its value as JSON in [data-testid="update"],
// buttons for its operations, and `window.__updateHarness.fetch(url)`, a service call through the
// fetch every client uses (answers its status). Served only by the tests' development server.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { platformFetch } from '../api/platformFetch';
import { UpdateProvider, useUpdate } from '../providers/UpdateProvider';

declare global {
  interface Window {
    __updateHarness?: { fetch: (url: string) => Promise<number> };
  }
}

window.__updateHarness = { fetch: async (url) => (await platformFetch(url)).status };

function Probe() {
  const { update, checkForUpdates, installUpdate, dismissUpdate, ...state } = useUpdate();
  return (
    <div>
      <pre data-testid="update">{JSON.stringify({ ...state, handle: update?.version ?? null })}</pre>
      <button type="button" onClick={() => void checkForUpdates()}>
        check
      </button>
      <button type="button" onClick={() => void installUpdate()}>
        install
      </button>
      <button type="button" onClick={dismissUpdate}>
        dismiss
      </button>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <UpdateProvider>
      <Probe />
    </UpdateProvider>
  </StrictMode>,
);
