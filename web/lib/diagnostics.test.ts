// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installRejectionHandler, installVisibilityDiagnostics } from './diagnostics';

let visibility: DocumentVisibilityState = 'visible';
let removers: (() => void)[] = [];

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T10:00:00.000Z') });
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  removers.forEach((remove) => remove());
  removers = [];
  visibility = 'visible';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
}

const warnings = () => vi.mocked(console.warn).mock.calls.map((call) => call[0] as string);

describe('visibility diagnostics', () => {
  it('logs the mount time at once', () => {
    removers.push(installVisibilityDiagnostics());
    expect(warnings()).toEqual([
      '[DIAG] App mounted at 2026-03-01T10:00:00.000Z — if this appears after startup, WebView was reloaded/recreated',
    ]);
  });

  it.each([
    { hiddenMs: 61_000, lines: ['(was hidden for 61s)', 'App was idle for 1.0 minutes'] },
    { hiddenMs: 60_000, lines: ['(was hidden for 60s)'] },
    { hiddenMs: 1_499, lines: ['(was hidden for 1s)'] },
    { hiddenMs: 150_000, lines: ['(was hidden for 150s)', 'App was idle for 2.5 minutes'] },
  ])('hidden for $hiddenMs ms: $lines', ({ hiddenMs, lines }) => {
    removers.push(installVisibilityDiagnostics());
    setVisibility('hidden');
    expect(console.log).toHaveBeenCalledWith('[DIAG] App went to BACKGROUND at 2026-03-01T10:00:00.000Z');
    vi.advanceTimersByTime(hiddenMs);
    vi.mocked(console.warn).mockClear();
    setVisibility('visible');
    expect(warnings()).toHaveLength(lines.length);
    lines.forEach((line, index) => expect(warnings()[index]).toContain(line));
    expect(warnings()[0]).toMatch(/^\[DIAG\] App returned to FOREGROUND at \S+Z \(was hidden/);
    if (lines.length > 1) {
      expect(warnings()[1]).toMatch(/ minutes — auth tokens, WS connections, and audio devices may be stale$/);
    }
  });

  it('counts no hidden time when the page was never hidden', () => {
    removers.push(installVisibilityDiagnostics());
    vi.advanceTimersByTime(120_000);
    vi.mocked(console.warn).mockClear();
    setVisibility('visible');
    expect(warnings()).toEqual([expect.stringContaining('(was hidden for 0s)')]);
  });
});

describe('rejection handler', () => {
  function reject(reason: unknown) {
    const event = new Event('unhandledrejection', { cancelable: true }) as PromiseRejectionEvent;
    Object.defineProperty(event, 'reason', { value: reason });
    window.dispatchEvent(event);
    return event;
  }

  it.each([
    { reason: new Error("undefined is not an object (evaluating 'listeners[eventId].handlerId')"), logged: false },
    { reason: "TypeError: listeners[eventId].handlerId is undefined", logged: false },
    { reason: new Error('socket closed'), logged: true },
    { reason: 'plain text', logged: true },
    { reason: undefined, logged: true },
  ])('$reason: logged $logged, always handled', ({ reason, logged }) => {
    removers.push(installRejectionHandler());
    const event = reject(reason);
    expect(event.defaultPrevented).toBe(true);
    expect(vi.mocked(console.error).mock.calls).toEqual(logged ? [['[Global] Unhandled promise rejection:', reason]] : []);
  });
});
