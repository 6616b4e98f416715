// @vitest-environment jsdom
import { act, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { NativeEventName } from '../lib/desktopContract';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../test/fakeDesktop';
import { DONE_HIDE_MS, PROCESSING_TIMEOUT_MS, RecordingProvider, useRecording } from './RecordingProvider';

let desktop: FakeDesktop;
beforeEach(() => {
  vi.useFakeTimers();
  desktop = installFakeDesktop();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeDesktop();
});

const wrapper = ({ children }: { children: ReactNode }) => <RecordingProvider>{children}</RecordingProvider>;
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

type Step = NativeEventName | 'overlay hidden' | number;
const take = async (step: Step) => {
  await act(async () => {
    if (typeof step === 'number') await vi.advanceTimersByTimeAsync(step);
    else if (step === 'overlay hidden') desktop.deliver('overlay:recording-state', { state: 'hidden', mode: 'hold' });
    else desktop.deliver(step, {});
  });
};

it.each<[string, Step[], string]>([
  ['a press records', ['hotkey-down'], 'recording'],
  ['the end of the recording processes', ['hotkey-down', 'native-recording-complete'], 'processing'],
  ['a result is done', ['hotkey-down', 'native-recording-complete', 'native-transcription-complete'], 'done'],
  ['done turns hidden after 500 ms', ['native-transcription-complete', DONE_HIDE_MS], 'hidden'],
  ['a press within 500 ms of done cancels the timer', ['native-transcription-complete', DONE_HIDE_MS - 1, 'hotkey-down', 10], 'recording'],
  ['a failure hides', ['hotkey-down', 'native-recording-complete', 'native-transcription-error'], 'hidden'],
  ['no speech hides', ['hotkey-down', 'native-recording-complete', 'no-speech-detected'], 'hidden'],
  ['an overlay "hidden" ends a recording', ['hotkey-down', 'overlay hidden'], 'hidden'],
  ['an overlay "hidden" ends a processing', ['hotkey-down', 'native-recording-complete', 'overlay hidden'], 'hidden'],
  ['an overlay "hidden" leaves done to its timer', ['native-transcription-complete', 'overlay hidden', DONE_HIDE_MS - 1], 'done'],
  ['processing lasts until 150 s', ['native-recording-complete', PROCESSING_TIMEOUT_MS - 1], 'processing'],
  ['processing turns hidden after 150 s', ['native-recording-complete', PROCESSING_TIMEOUT_MS], 'hidden'],
  ['a recording has no time-out', ['hotkey-down', PROCESSING_TIMEOUT_MS * 2], 'recording'],
  ['notes recordings and the Fn lock change nothing', ['notes-hotkey-down' as NativeEventName, 'fn-key-locked'], 'hidden'],
])('%s', async (_name, steps, state) => {
  const { result } = renderHook(() => useRecording(), { wrapper });
  await settle();
  for (const step of steps) await take(step);
  expect(result.current).toEqual({ recordingState: state, isRecordingActive: state === 'recording' || state === 'processing' });
});

it('removes its listeners when it goes away, and fails outside the provider', async () => {
  const view = render(<RecordingProvider>{null}</RecordingProvider>);
  await settle();
  expect(desktop.listenerCount('no-speech-detected')).toBe(1);
  view.unmount();
  await settle();
  expect(desktop.listenerCount('no-speech-detected')).toBe(0);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  expect(() => renderHook(() => useRecording())).toThrow('useRecording must be used within RecordingProvider');
});
