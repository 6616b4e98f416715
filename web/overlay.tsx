import { createRoot } from 'react-dom/client';
import './index.css';
import './pages/overlay/overlay.css';
import { translationsReady } from './i18n';
// Each window has its own feedback sounds, preloaded at its first gesture.
import './lib/audio/feedback';
import { OverlayApp } from './pages/overlay/OverlayApp';
import { nameStoredPasteShortcut } from './lib/pasteShortcut';

// No StrictMode here: its second mount would run the start-up again and send a third overlay:ready.
void nameStoredPasteShortcut();
void translationsReady.then(() => createRoot(document.getElementById('overlay-root')!).render(<OverlayApp />));
