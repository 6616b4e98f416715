// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../test/fakeDesktop';
import { useOverlay, type UseOverlayOptions } from './useOverlay';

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

const hides = () => desktop.callsOf('hide_overlay').length;
const hidesAfter = async (ms: number) => {
  await act(async () => vi.advanceTimersByTime(ms - 1));
  const before = hides();
  await act(async () => vi.advanceTimersByTime(1));
  return [before, hides()];
};

it.each<[string, (o: ReturnType<typeof useOverlay>) => Promise<void>, number]>([
  ['"done" then a 5000 ms toast hides 500 ms after the toast ends', async (o) => {
    await o.sendRecordingState('done', 'hold');
    await o.sendToast('success', 'Copied');
  }, 5500],
  ['a toast while recording schedules nothing; the next "hidden" waits for its end', async (o) => {
    await o.sendRecordingState('recording', 'hold');
    await o.sendToast('info', 'Saved', undefined, { duration: 2000 });
    await act(async () => vi.advanceTimersByTime(5000));
    expect(hides()).toBe(0);
    await o.sendToast('info', 'Saved', undefined, { duration: 2000 });
    await act(async () => vi.advanceTimersByTime(1000));
    await o.sendRecordingState('hidden', 'hold');
  }, 1500],
  ['a toast of duration 0 counts as over', async (o) => {
    await o.sendToast('error', 'Failed', undefined, { duration: 0 });
  }, 300],
  ['a failed toast send still schedules the hide', async (o) => {
    desktop.emit = () => Promise.reject('closed');
    await o.sendToast('warning', 'Low level', undefined, { duration: 1000 });
  }, 1500],
])('%s', async (_name, run, delay) => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const { result } = renderHook(() => useOverlay());
  await act(() => run(result.current));
  expect(await hidesAfter(delay)).toEqual([0, 1]);
});

it('lays the options over type, message and description in the toast, and shows the window', async () => {
  const { result } = renderHook(() => useOverlay());
  await result.current.sendToast('info', 'Downloading', 'audio.wav', {
    duration: 8000,
    message: 'Downloaded',
    action: { label: 'Open', event: 'open-troubleshoot-article' },
  });
  expect(sent('overlay:toast')).toEqual([
    { type: 'info', message: 'Downloaded', description: 'audio.wav', duration: 8000, action: { label: 'Open', event: 'open-troubleshoot-article' } },
  ]);
  expect(desktop.calls.map((call) => call.cmd)).toEqual(['show_overlay']);
  await result.current.sendMicNotification('USB Mic');
  expect(sent('overlay:mic-notification')).toEqual([{ deviceName: 'USB Mic' }]);
});

it("hands the overlay's stop request to the latest callback, and ignores it without one", async () => {
  const stops: string[] = [];
  const initialProps: UseOverlayOptions = { onStopFromOverlay: () => void stops.push('first') };
  const { rerender, unmount } = renderHook((props: UseOverlayOptions) => useOverlay(props), { initialProps });
  await act(async () => {});
  rerender({ onStopFromOverlay: () => void stops.push('second') });
  desktop.firePage('overlay:stop-recording', null);
  rerender({});
  desktop.firePage('overlay:stop-recording', null);
  unmount();
  await act(async () => {});
  expect(desktop.listenerCount('overlay:stop-recording')).toBe(0);
  expect(stops).toEqual(['second']);
});
