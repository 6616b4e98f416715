// @vitest-environment jsdom
import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings, type FakeDesktop } from '../../test/fakeDesktop';
import { useHotkey } from './useHotkey';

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
