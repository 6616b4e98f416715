// @vitest-environment jsdom
import { act, fireEvent, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings, type FakeDesktop, type Scripted } from '../../test/fakeDesktop';
import { SAFETY_RELEASE_MS, useHotkey, type UseHotkeyOptions } from './useHotkey';

let desktop: FakeDesktop;
let rows: Map<string, string>;
beforeEach(() => {
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop);
  desktop.script('hotkey_is_registered', { value: false });
  desktop.script('hotkey_register', { value: null });
});
afterEach(() => removeFakeDesktop());

const press = (event: 'hotkey-down' | 'hotkey-up' | 'hotkey-double-tap') =>
  desktop.fire(event, { eventType: event === 'hotkey-double-tap' ? 'double-tap' : event, timestamp: 1, hotkey: 'Insert' });

it('registers the stored hotkey only while asked to, and stores it once registered', async () => {
  rows.set('app_settings', JSON.stringify({ hotkey: { hotkey: 'Control+Shift+D' } }));
  const { rerender } = renderHook(({ autoRegister }) => useHotkey({ autoRegister }), { initialProps: { autoRegister: false } });
  await waitFor(() => expect(desktop.callsOf('hotkey_is_registered').length).toBeGreaterThan(0));
  expect(desktop.callsOf('hotkey_register')).toEqual([]);
  rerender({ autoRegister: true });
  await waitFor(() => expect(desktop.callsOf('hotkey_register')).toHaveLength(1));
  expect(desktop.callsOf('hotkey_register')[0]).toEqual({
    config: { hotkey: 'Control+Shift+D', doubleTapEnabled: true, doubleTapThresholdMs: 300 },
  });
  await waitFor(() => expect(JSON.parse(rows.get('app_settings')!).hotkey.hotkey).toBe('Control+Shift+D'));
});

it('reports a hold, a toggle from a double tap, and no callback for a mode change while active', async () => {
  const seen: string[] = [];
  const { result } = renderHook(() =>
    useHotkey({ autoRegister: false, onRecordingStart: (mode) => seen.push(`start ${mode}`), onRecordingStop: () => seen.push('stop') }),
  );
  await waitFor(() => expect(desktop.listenerCount('hotkey-double-tap')).toBe(1));
  press('hotkey-down');
  await waitFor(() => expect(result.current.isRecordingActive).toBe(true));
  press('hotkey-double-tap');
  press('hotkey-up');
  await waitFor(() => expect(seen).toEqual(['start hold']));
  expect(result.current.isRecordingActive).toBe(true);
  press('hotkey-double-tap');
  await waitFor(() => expect(result.current.isRecordingActive).toBe(false));
  press('hotkey-double-tap');
  await waitFor(() => expect(seen).toEqual(['start hold', 'stop', 'start toggle']));
});

describe('with a clock', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Lets the settings row, the listener registrations and the commands answer.
  const settle = () => act(() => vi.advanceTimersByTimeAsync(2));

  function mount(options: Omit<UseHotkeyOptions, 'onRecordingStart' | 'onRecordingStop' | 'onError' | 'onHotkeyEvent'> = {}) {
    const seen: string[] = [];
    const initialProps: UseHotkeyOptions = {
      autoRegister: false,
      ...options,
      onRecordingStart: (mode) => void seen.push(`start ${mode}`),
      onRecordingStop: () => void seen.push('stop'),
      onError: (text) => void seen.push(`error ${text}`),
      onHotkeyEvent: (event) => void seen.push(`event ${event.eventType}`),
    };
    const view = renderHook((props: UseHotkeyOptions) => useHotkey(props), { initialProps });
    return { ...view, seen };
  }
  const hotkeyCommands = () => desktop.calls.map((call) => call.cmd).filter((cmd) => /^(hotkey_|fn_key_)/.test(cmd));

  type From = 'idle' | 'held' | 'toggle' | 'held+toggle';
  type Input =
    | 'hotkey-down' | 'hotkey-up' | 'hotkey-double-tap' | 'Escape' | '60 s without hotkey-up'
    | 'forceStopRecording' | 'stopToggleRecording' | 'unregister' | 'setExternalToggle(true)' | 'setExternalToggle(false)';
  const reach: Record<From, Parameters<typeof press>[0][]> = {
    idle: [],
    held: ['hotkey-down'],
    toggle: ['hotkey-double-tap'],
    'held+toggle': ['hotkey-down', 'hotkey-double-tap'],
  };
  const stateOf = (r: ReturnType<typeof useHotkey>): From =>
    r.isKeyHeld ? (r.isToggleRecording ? 'held+toggle' : 'held') : r.isToggleRecording ? 'toggle' : 'idle';
  const modeOf: Record<From, string | null> = { idle: null, held: 'hold', toggle: 'toggle', 'held+toggle': 'toggle' };

  // state × event or operation: next state, callbacks (besides onHotkeyEvent), commands.
  it.each<[From, Input, From, string[], string[]]>([
    ['idle', 'hotkey-down', 'held', ['start hold'], []],
    ['idle', 'hotkey-up', 'idle', [], []],
    ['idle', 'hotkey-double-tap', 'toggle', ['start toggle'], []],
    ['idle', 'Escape', 'idle', [], []],
    ['held', 'hotkey-down', 'held', [], []],
    ['held', 'hotkey-up', 'idle', ['stop'], []],
    ['held', 'hotkey-double-tap', 'held+toggle', [], []],
    ['held', 'Escape', 'held', [], []],
    ['held', '60 s without hotkey-up', 'idle', ['stop'], []],
    ['toggle', 'hotkey-down', 'held+toggle', [], []],
    ['toggle', 'hotkey-up', 'toggle', [], []],
    ['toggle', 'hotkey-double-tap', 'idle', ['stop'], []],
    ['toggle', 'Escape', 'idle', ['stop'], ['hotkey_reset_toggle']],
    ['held+toggle', 'hotkey-down', 'held+toggle', [], []],
    ['held+toggle', 'hotkey-up', 'toggle', [], []],
    ['held+toggle', 'hotkey-double-tap', 'held', [], []],
    ['held+toggle', 'Escape', 'held', [], ['hotkey_reset_toggle']],
    ['held+toggle', '60 s without hotkey-up', 'toggle', [], []],
    ['held+toggle', 'forceStopRecording', 'idle', ['stop'], ['hotkey_reset_toggle']],
    ['held', 'forceStopRecording', 'idle', ['stop'], ['hotkey_reset_toggle']],
    ['held+toggle', 'stopToggleRecording', 'held', [], ['hotkey_reset_toggle']],
    ['toggle', 'stopToggleRecording', 'idle', ['stop'], ['hotkey_reset_toggle']],
    ['held+toggle', 'unregister', 'idle', ['stop'], ['hotkey_unregister']],
    ['idle', 'setExternalToggle(true)', 'toggle', ['start toggle'], []],
    ['held', 'setExternalToggle(true)', 'held+toggle', [], []],
    ['toggle', 'setExternalToggle(false)', 'idle', ['stop'], []],
  ])('%s, %s: %s, callbacks %j, commands %j', async (from, input, to, callbacks, commands) => {
    desktop.script('hotkey_reset_toggle', { error: 'no toggle' });
    desktop.script('hotkey_unregister', { value: null });
    const { result, seen } = mount();
    await settle();
    for (const event of reach[from]) press(event);
    await settle();
    expect(stateOf(result.current)).toBe(from);
    seen.length = 0;
    const before = desktop.calls.length;
    await act(async () => {
      const ops = result.current;
      if (input.startsWith('hotkey-')) press(input as Parameters<typeof press>[0]);
      else if (input === 'Escape') fireEvent.keyDown(window, { key: 'Escape' });
      else if (input === '60 s without hotkey-up') await vi.advanceTimersByTimeAsync(SAFETY_RELEASE_MS);
      else if (input === 'setExternalToggle(true)') ops.setExternalToggle(true);
      else if (input === 'setExternalToggle(false)') ops.setExternalToggle(false);
      else await ops[input as 'forceStopRecording' | 'stopToggleRecording' | 'unregister']();
    });
    await settle();
    expect(stateOf(result.current)).toBe(to);
    expect(result.current.recordingMode).toBe(modeOf[to]);
    expect(result.current.isRecordingActive).toBe(to !== 'idle');
    expect(seen.filter((entry) => !entry.startsWith('event'))).toEqual(callbacks);
    expect(desktop.calls.slice(before).map((call) => call.cmd)).toEqual(commands);
  });

  it('restarts the 60 s safety at each hotkey-down and then counts the key as released', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { result, seen } = mount();
    await settle();
    press('hotkey-down');
    await act(() => vi.advanceTimersByTimeAsync(SAFETY_RELEASE_MS - 10));
    press('hotkey-down');
    await act(() => vi.advanceTimersByTimeAsync(SAFETY_RELEASE_MS - 10));
    expect(result.current.isKeyHeld).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(result.current.isKeyHeld).toBe(false);
    expect(seen).toEqual(['event hotkey-down', 'start hold', 'event hotkey-down', 'stop']);
    expect(warn).toHaveBeenCalledWith('[useHotkey] Safety timeout: forcing key release after 60s (key-up event lost)');
  });

  it.each(['fn', 'Fn', 'FN'])('takes %s as the Fn key: checks and starts the capture, which unregister leaves running', async (hotkey) => {
    rows.set('app_settings', JSON.stringify({ hotkey: { hotkey } }));
    desktop.script('fn_key_is_active', { value: false });
    desktop.script('fn_key_start', { value: null });
    desktop.script('hotkey_unregister', { value: null });
    const { result, rerender } = mount({ autoRegister: true });
    await settle();
    await settle();
    expect(hotkeyCommands()).toEqual(['fn_key_is_active', 'fn_key_start']);
    expect(result.current.isRegistered).toBe(true);
    rerender({ autoRegister: false });
    await act(() => result.current.unregister());
    expect(hotkeyCommands()).toEqual(['fn_key_is_active', 'fn_key_start', 'hotkey_unregister']);
    expect(result.current.isRegistered).toBe(false);
  });

  it('takes the capture state from fn_key_is_active when fn_key_start fails', async () => {
    rows.set('app_settings', JSON.stringify({ hotkey: { hotkey: 'fn' } }));
    desktop.script('fn_key_is_active', { value: false }, { value: true });
    desktop.script('fn_key_start', { error: 'no input access' });
    const { result } = mount({ autoRegister: true });
    await settle();
    await settle();
    expect(hotkeyCommands()).toEqual(['fn_key_is_active', 'fn_key_start', 'fn_key_is_active']);
    expect(result.current.isRegistered).toBe(true);
    expect(result.current.error).toBeNull();
  });

  it('with autoRegister off registers nothing but still learns whether the hotkey is held', async () => {
    desktop.script('hotkey_is_registered', { value: true });
    const { result } = mount();
    await settle();
    expect(result.current.isRegistered).toBe(true);
    expect(result.current.config).toEqual({ hotkey: 'Insert', doubleTapEnabled: true, doubleTapThresholdMs: 300 });
    expect(hotkeyCommands()).toEqual(['hotkey_is_registered']);
  });

  it('does not retry a failed registration until an input changes', async () => {
    desktop.script('hotkey_register', { error: 'grabbed by another program' }, { value: null });
    const { result, seen, rerender } = mount({ autoRegister: true });
    await settle();
    await settle();
    expect(result.current.error).toBe('Failed to register hotkey');
    expect(seen).toEqual(['error Failed to register hotkey']);
    // New callbacks are no new input.
    rerender({ autoRegister: true, onError: () => undefined });
    await settle();
    expect(desktop.callsOf('hotkey_register')).toHaveLength(1);
    rerender({ autoRegister: false });
    await settle();
    rerender({ autoRegister: true });
    await settle();
    await settle();
    expect(desktop.callsOf('hotkey_register')).toHaveLength(2);
    expect(result.current).toMatchObject({ isRegistered: true, error: null });
  });

  const custom = { hotkey: 'Control+Shift+D', doubleTapEnabled: false, doubleTapThresholdMs: 250 };
  it.each<[string, 'register' | 'updateConfig' | 'unregister', string, Scripted, string]>([
    ['a plain text', 'register', 'hotkey_register', { error: 'taken' }, 'Failed to register hotkey'],
    ['a plain text', 'updateConfig', 'hotkey_update_config', { error: 'taken' }, 'Failed to update hotkey config'],
    ['a plain text', 'unregister', 'hotkey_unregister', { error: 'gone' }, 'Failed to unregister hotkey'],
  ])('reports %s failure of %s with its fixed text and fails with the same failure', async (_kind, operation, command, answer, text) => {
    desktop.script(command, answer);
    const { result, seen } = mount();
    await settle();
    let failure: unknown;
    await act(async () => {
      await (operation === 'unregister' ? result.current.unregister() : result.current[operation](custom)).catch(
        (caught: unknown) => void (failure = caught),
      );
    });
    expect(failure).toBe(answer.error);
    expect(result.current.error).toBe(text);
    expect(seen).toEqual([`error ${text}`]);
  });

  it('reports the message of an error object, and a failed save after a registration as a registration failure', async () => {
    desktop.respond('hotkey_update_config', () => Promise.reject(new Error('Invalid accelerator: Control+')));
    desktop.script('db_set_setting', { error: 'disk full' });
    // The check after the new configuration sees the native side holding it.
    desktop.script('hotkey_is_registered', { value: false }, { value: true });
    const { result, seen } = mount();
    await settle();
    await act(() => result.current.updateConfig(custom).catch(() => undefined));
    expect(result.current.error).toBe('Invalid accelerator: Control+');
    const registering = result.current.register(custom).catch(() => undefined);
    await settle();
    await act(() => registering);
    expect(result.current).toMatchObject({ error: 'Failed to register hotkey', isRegistered: true, config: custom });
    expect(seen).toEqual(['error Invalid accelerator: Control+', 'error Failed to register hotkey']);
  });

  it('answers the native default accelerator in a whole configuration, or the settings default', async () => {
    const { result } = mount();
    await settle();
    desktop.script('hotkey_get_default', { value: { hotkey: 'F9', doubleTapEnabled: false, doubleTapThresholdMs: 0 } }, { error: 'down' });
    expect(await result.current.getDefaultConfig()).toEqual({ hotkey: 'F9', doubleTapEnabled: true, doubleTapThresholdMs: 300 });
    expect(await result.current.getDefaultConfig()).toEqual({ hotkey: 'Insert', doubleTapEnabled: true, doubleTapThresholdMs: 300 });
  });

  it('removes a listener whose registration completes after it went away', async () => {
    desktop.holdListens = true;
    const { unmount } = mount();
    await settle();
    unmount();
    desktop.releaseListens();
    await settle();
    expect(['hotkey-down', 'hotkey-up', 'hotkey-double-tap'].map((event) => desktop.listenerCount(event))).toEqual([0, 0, 0]);
  });

  it('passes every hotkey event on, a hotkey-up without hotkey-down changing nothing', async () => {
    const { result, seen } = mount();
    await settle();
    press('hotkey-up');
    await settle();
    expect(seen).toEqual(['event hotkey-up']);
    expect(result.current.isRecordingActive).toBe(false);
  });
});
