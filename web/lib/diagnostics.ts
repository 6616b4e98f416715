// Page-wide diagnostics installed once when the application script is evaluated: the page's
// visibility (a webview that was reloaded or idled shows up in the log) and the handler of
// unhandled promise rejections.

const IDLE_WARNING_MS = 60_000;

// The framework's listener-removal step fails this way for a listener whose table is already gone
// (the page unloaded first); it is harmless and would otherwise flood the log.
const STALE_LISTENER_TEXT = 'listeners[eventId].handlerId';

const isoNow = () => new Date().toISOString();

export function installVisibilityDiagnostics(): () => void {
  console.warn(`[DIAG] App mounted at ${isoNow()} — if this appears after startup, WebView was reloaded/recreated`);
  let hiddenAt: number | undefined;
  const onChange = () => {
    if (document.visibilityState === 'hidden') {
      hiddenAt = Date.now();
      console.log(`[DIAG] App went to BACKGROUND at ${isoNow()}`);
      return;
    }
    const hiddenFor = hiddenAt === undefined ? 0 : Date.now() - hiddenAt;
    console.warn(
      `[DIAG] App returned to FOREGROUND at ${isoNow()} (was hidden for ${Math.round(hiddenFor / 1000)}s)`,
    );
    if (hiddenFor > IDLE_WARNING_MS) {
      console.warn(
        `[DIAG] App was idle for ${(hiddenFor / 60_000).toFixed(1)} minutes — auth tokens, WS connections, and audio devices may be stale`,
      );
    }
  };
  document.addEventListener('visibilitychange', onChange);
  return () => document.removeEventListener('visibilitychange', onChange);
}

function reasonText(reason: unknown): string {
  const message = (reason as { message?: unknown } | null | undefined)?.message;
  return String(message ?? reason);
}

// Every rejection is handled here, so none reaches the webview's default report.
export function installRejectionHandler(): () => void {
  const onRejection = (event: PromiseRejectionEvent) => {
    event.preventDefault();
    if (reasonText(event.reason).includes(STALE_LISTENER_TEXT)) return;
    console.error('[Global] Unhandled promise rejection:', event.reason);
  };
  window.addEventListener('unhandledrejection', onRejection);
  return () => window.removeEventListener('unhandledrejection', onRejection);
}
