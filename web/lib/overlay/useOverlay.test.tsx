// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../test/fakeDesktop';
import { useOverlay } from './useOverlay';

let desktop: FakeDesktop;
beforeEach(() => {
  vi.useFakeTimers();
  desktop = installFakeDesktop();
  desktop.script('show_overlay', { value: null });
  desktop.script('hide_overlay', { error: 'no overlay window' });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeDesktop();
});

const sent = (event: string) => desktop.emitted.filter((entry) => entry.event === event).map((entry) => entry.payload);

it('sends one level per 50 ms: calls 49 ms apart give one event, 50 ms apart two', async () => {
  const { result } = renderHook(() => useOverlay());
  for (const wait of [0, 49, 1, 10]) {
    vi.advanceTimersByTime(wait);
    await result.current.sendAudioLevel(wait / 100);
  }
  expect(sent('overlay:audio-level')).toEqual([{ level: 0 }, { level: 0.01 }]);
});

it('shows the window for an active state and hides it 300 ms after an ending one, unless a new state came', async () => {
  const { result, unmount } = renderHook(() => useOverlay());
  await result.current.sendRecordingState('recording', 'toggle');
  expect(desktop.callsOf('show_overlay')).toHaveLength(1);
  await result.current.sendRecordingState('hidden', 'toggle');
  await act(async () => vi.advanceTimersByTime(100));
  await result.current.sendRecordingState('processing', 'toggle');
  await act(async () => vi.advanceTimersByTime(1000));
  expect(desktop.callsOf('hide_overlay')).toHaveLength(0);
  await result.current.sendRecordingState('done', 'toggle');
  await act(async () => vi.advanceTimersByTime(299));
  expect(desktop.callsOf('hide_overlay')).toHaveLength(0);
  // A failed hide is ignored.
  await act(async () => vi.advanceTimersByTime(1));
  expect(desktop.callsOf('hide_overlay')).toHaveLength(1);
  await result.current.sendRecordingState('hidden', 'hold');
  unmount();
  await act(async () => vi.advanceTimersByTime(1000));
  expect(desktop.callsOf('hide_overlay')).toHaveLength(1);
  expect(sent('overlay:recording-state').map((p) => (p as { state: string }).state)).toEqual([
    'recording', 'hidden', 'processing', 'done', 'hidden',
  ]);
});
