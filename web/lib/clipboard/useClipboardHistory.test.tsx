// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import type { UseClipboardHistoryOptions } from './useClipboardHistory';

let desktop: FakeDesktop;

// A fresh window: the manager is made once per module instance.
async function load() {
  vi.resetModules();
  const hookModule = await import('./useClipboardHistory');
  const managerModule = await import('./ClipboardHistoryManager');
  return { useClipboardHistory: hookModule.useClipboardHistory, manager: managerModule.getClipboardHistoryManager() };
}

beforeEach(() => {
  desktop = installFakeDesktop();
  for (const cmd of ['clipboard_set_current', 'clipboard_clear_current', 'clipboard_register_paste_hotkey', 'auth_get_user_id'])
    desktop.respond(cmd, () => null);
  desktop.respond('check_permissions', () => ({ accessibility_granted: true }));
});

afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

describe('useClipboardHistory', () => {
  it('initializes the manager, reads its state and follows every change', async () => {
    const { useClipboardHistory, manager } = await load();
    manager.saveText('early', 'Saved before the page.');
    const changes: string[] = [];
    const hook = renderHook(() => useClipboardHistory({ onChange: (change) => changes.push(change.type) }));
    expect([hook.result.current.isLoading, hook.result.current.isInitialized]).toEqual([true, false]);
    await waitFor(() => expect(hook.result.current.isLoading).toBe(false));
    expect([hook.result.current.isInitialized, hook.result.current.error, hook.result.current.current?.id]).toEqual([true, null, 'early']);

    act(() => {
      hook.result.current.saveText('t1', 'One.');
    });
    expect(hook.result.current.history.map((e) => e.id)).toEqual(['t1', 'early']);
    // A change made elsewhere (the home page's own manager calls) reaches the unit too.
    act(() => manager.removeEntry('early'));
    expect(hook.result.current.history.map((e) => e.id)).toEqual(['t1']);

    let release!: (value: unknown) => void;
    desktop.respond('type_text', () => new Promise((resolve) => (release = resolve)));
    let pasted!: Promise<unknown>;
    act(() => {
      pasted = hook.result.current.paste();
    });
    await waitFor(() => expect(hook.result.current.isPasting).toBe(true));
    await act(async () => {
      release({ success: true });
      await pasted;
    });
    expect(await pasted).toEqual({ success: true, text: 'One.', entryId: 't1' });
    expect([hook.result.current.isPasting, hook.result.current.current?.pasteCount]).toEqual([false, 1]);
    act(() => hook.result.current.clearHistory());
    expect([hook.result.current.current, hook.result.current.history]).toEqual([null, []]);
    expect(changes).toEqual(['add', 'remove', 'paste', 'clear']);
    expect(hook.result.current.getStats()).toEqual({ totalEntries: 0, totalPastes: 0, maxHistoryItems: 100 });

    // The next start in the same window finds the manager initialized: no second registration.
    hook.unmount();
    const again = renderHook(() => useClipboardHistory());
    await waitFor(() => expect(again.result.current.isInitialized).toBe(true));
    expect(desktop.calls.filter((c) => c.cmd === 'clipboard_register_paste_hotkey')).toHaveLength(1);
  });

  it.each<[string, () => never, string]>([
    ['a command error', () => {
      throw 'Failed to register paste hotkey: Ctrl+Alt+V is taken';
    }, 'Failed to register paste hotkey: Ctrl+Alt+V is taken'],
    ['an error without a message', () => {
      throw new Error('');
    }, 'Failed to initialize clipboard'],
  ])('reports %s of the registration', async (_name, register, text) => {
    const { useClipboardHistory } = await load();
    desktop.respond('clipboard_register_paste_hotkey', register);
    const onError = vi.fn();
    const hook = renderHook(() => useClipboardHistory({ onError }));
    await waitFor(() => expect(hook.result.current.isLoading).toBe(false));
    expect([hook.result.current.error, hook.result.current.isInitialized]).toEqual([text, false]);
    expect(onError).toHaveBeenCalledWith(text);
  });

  it('does not initialize when asked not to', async () => {
    const { useClipboardHistory } = await load();
    const hook = renderHook(() => useClipboardHistory({ autoInitialize: false }));
    expect(hook.result.current.isLoading).toBe(false);
    await act(async () => {});
    expect(desktop.calls.some((c) => c.cmd === 'clipboard_register_paste_hotkey')).toBe(false);
  });

  it('calls the latest onEmptyPaste while active, and stops listening when it stops', async () => {
    const { useClipboardHistory } = await load();
    const first = vi.fn();
    const second = vi.fn();
    const hook = renderHook((props: UseClipboardHistoryOptions) => useClipboardHistory(props), { initialProps: { onEmptyPaste: first } });
    await waitFor(() => expect(desktop.listenerCount('voxlane-clipboard-empty')).toBe(1));
    hook.rerender({ onEmptyPaste: second });
    act(() => desktop.deliver('voxlane-clipboard-empty', null));
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    // Nothing on the web side changes.
    expect(hook.result.current.current).toBeNull();
    hook.unmount();
    await waitFor(() => expect(desktop.listenerCount('voxlane-clipboard-empty')).toBe(0));

    // A registration that completes after the unit stopped is ended at once.
    desktop.holdListens = true;
    const late = renderHook(() => useClipboardHistory({ onEmptyPaste: first }));
    late.unmount();
    desktop.releaseListens();
    await waitFor(() => expect(desktop.listenerCount('voxlane-clipboard-empty')).toBe(0));
    // The only listener left was the late one; none was ever left behind.
    act(() => desktop.deliver('voxlane-clipboard-empty', null));
    expect(first).not.toHaveBeenCalled();
  });

  it.each([
    ['Linux x86_64', 'Ctrl+Alt+V', 'Ctrl+Alt+V'],
    ['MacIntel', '⌘⌥V', 'Cmd+Option+V'],
  ])('shows the paste shortcut for the platform %s', async (platform, display, description) => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
    const { useClipboardHistory } = await load();
    const hook = renderHook(() => useClipboardHistory({ autoInitialize: false }));
    expect([hook.result.current.pasteShortcutDisplay, hook.result.current.pasteShortcutDescription]).toEqual([display, description]);
  });
});
