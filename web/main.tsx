import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { translationsReady } from './i18n';
import { App } from './App';
import { configureServiceClients } from './api/client';
import { getVersion } from './lib/bridge';
import { installRejectionHandler, installVisibilityDiagnostics } from './lib/diagnostics';
import { applyStoredPasteShortcut } from './lib/pasteShortcut';
import { resetLearnModes } from './lib/startupResets';
// Each window has its own feedback sounds, preloaded at its first gesture.
import './lib/audio/feedback';

configureServiceClients();
installVisibilityDiagnostics();
installRejectionHandler();
void resetLearnModes();
void applyStoredPasteShortcut();

// The running version on the root element, read once through the native side: a page that shows it
// proves the command channel works before any screen needs it.
getVersion()
  .then((version) => {
    document.documentElement.dataset.appVersion = version;
  })
  .catch((error: unknown) => console.warn('[DIAG] Version query failed:', error));

void translationsReady.then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
