import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import './i18n';
// Each window has its own feedback sounds, preloaded at its first gesture.
import './lib/audio/feedback';

// The overlay stays see-through until its pill is drawn.
function Overlay() {
  return null;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Overlay />
  </StrictMode>,
);
