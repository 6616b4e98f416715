// Empties the clipboard history, and the native side's current text with it, whenever the signed-in
// user goes away. It lives in the main window's frame, not on the home page, because the home page
// may not be shown when the user signs out.
import { useEffect, useRef } from 'react';
import { getClipboardHistoryManager } from '../lib/clipboard/ClipboardHistoryManager';
import { endsTheUsersSession, type SessionIdentity } from '../lib/clipboard/clipboardSignOut';
import { useAuth } from '../providers/AuthProvider';

export function ClipboardSignOutReset() {
  const { status, user } = useAuth();
  const userId = user?.id ?? null;
  const previous = useRef<SessionIdentity>({ status, userId });
  useEffect(() => {
    const next = { status, userId };
    if (endsTheUsersSession(previous.current, next)) getClipboardHistoryManager().clearHistory();
    previous.current = next;
  }, [status, userId]);
  return null;
}
