// Settings building blocks that no page of this build shows on its own, for the page tests: the
// hotkey dialog as the onboarding's setup step opens it (a button opens it, and
// window.__hotkeyHarness records its close and saved actions with their times) and the interface
// language picker inside the session provider (signed in when the store file holds tokens).
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../index.css';
import '../i18n';
import { HotkeyCaptureModal } from '../components/hotkey/HotkeyCaptureModal';
import { LanguagePicker } from '../components/settings/LanguagePicker';
import { AuthProvider, useAuth } from '../providers/AuthProvider';

interface HarnessLog {
  closed: number[];
  saved: { hotkey: string; at: number }[];
}
const log: HarnessLog = { closed: [], saved: [] };
(window as unknown as { __hotkeyHarness: HarnessLog }).__hotkeyHarness = log;

function Status() {
  return <p data-testid="auth-status">{useAuth().status}</p>;
}

function Harness() {
  const [open, setOpen] = useState(false);
  return (
    <AuthProvider>
      <Status />
      <LanguagePicker />
      <button type="button" onClick={() => setOpen(true)}>
        open dialog
      </button>
      {open && (
        <HotkeyCaptureModal
          onClose={() => {
            log.closed.push(Date.now());
            setOpen(false);
          }}
          onSaved={(hotkey) => log.saved.push({ hotkey, at: Date.now() })}
        />
      )}
    </AuthProvider>
  );
}

createRoot(document.getElementById('root')!).render(<Harness />);
