// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import type { NativeEvents } from '../../lib/desktopContract';
import { AuthContextProvider, type AuthContextValue } from '../../providers/AuthProvider';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings, type FakeDesktop } from '../../test/fakeDesktop';
import { resetMicNoticeForTests, useDictationController, type DictationControllerOptions } from './useDictationController';
import { DEFAULT_RETENTION_SETTINGS } from '../../lib/retentionSettings';
import type { PendingAudioEntry, WebPathDeps } from './webTranscriptionPathSeam';

const sounds = vi.hoisted(() => ({ errors: 0 }));
vi.mock('../../lib/audio/feedback', async (original) => ({
  ...(await original<typeof import('../../lib/audio/feedback')>()),
  playErrorSound: () => void sounds.errors++,
}));

let desktop: FakeDesktop;
let rows: Map<string, string>;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  sounds.errors = 0;
  resetMicNoticeForTests();
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop, new Map(), 0);
  for (const cmd of ['hotkey_register', 'hotkey_unregister', 'hotkey_reset_toggle', 'fn_key_stop_recording'])
    desktop.script(cmd, { value: null });
  desktop.script('hotkey_is_registered', { value: false });
  desktop.script('audio_list_devices', { value: [{ name: 'Built-in', isDefault: true }, { name: 'USB Mic', isDefault: false }] });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeDesktop();
});

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}
async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  await settle();
}

interface MountOptions {
  native?: boolean | 'fails';
  tokenValid?: boolean;
  signedIn?: boolean;
}

function mount({ native = true, tokenValid = true, signedIn = true }: MountOptions = {}) {
  desktop.script('transcription_is_native_enabled', native === 'fails' ? { error: 'no state' } : { value: native });
  const seen = { followUps: [] as string[], failed: [] as PendingAudioEntry[], webEnds: [] as (PendingAudioEntry | undefined)[], refresh: 0, tokenChecks: [] as (boolean | undefined)[] };
  const auth = {
    status: 'authenticated',
    isEmailVerified: true,
    accessToken: 'access-1',
    user: signedIn ? { id: 'user-1', email: 'ada@example.com' } : null,
    waitForTokenReady: async () => undefined,
    ensureValidToken: async (force?: boolean) => {
      seen.tokenChecks.push(force);
      return tokenValid;
    },
  } as unknown as AuthContextValue;
  let session = auth;
  let context: WebPathDeps | undefined;
  const options: DictationControllerOptions = {
    followUp: (payload) => seen.followUps.push(payload.id),
    raiseRefreshCounter: () => void seen.refresh++,
    raiseStatsRefreshKey: () => undefined,
    page: { getRetention: () => DEFAULT_RETENTION_SETTINGS, isSyncEnabled: () => false, syncStats: async () => null, saveToClipboardHistory: () => undefined },
    saveFailedRecording: (entry) => void seen.failed.push(entry),
    createWebPath: (given) => {
      context = given;
      return {
        startRecording: async () => undefined,
        endRecording: async (entry) => {
          seen.webEnds.push(entry);
          given.setIsProcessing(false);
        },
        clearProcessingTimers: () => undefined,
        reset: () => undefined,
      };
    },
  };
  const wrapper = ({ children }: { children: ReactNode }) => <AuthContextProvider value={session}>{children}</AuthContextProvider>;
  const view = renderHook(() => useDictationController(options), { wrapper });
  const signOut = () => {
    session = { ...auth, status: 'unauthenticated', accessToken: null };
    view.rerender();
  };
  return { ...view, seen, signOut, context: () => context! };
}

const fire = async <K extends keyof NativeEvents>(event: K, payload: NativeEvents[K]) => {
  act(() => desktop.fire(event, payload));
  await settle();
};
const recording = (durationMs: number, bytes = 8): NativeEvents['native-recording-complete'] => ({
  audioData: Array.from({ length: bytes }, (_, i) => i % 256),
  durationMs,
  sampleRate: 16000,
  channels: 1,
  hadSpeech: true,
});
const result = (id = 'tx-1'): NativeEvents['native-transcription-complete'] => ({
  id,
  text: 'Hello there.',
  rawText: 'hello there',
  durationSeconds: 1.5,
  language: 'en',
  timestamp: '2026-03-01T10:00:00Z',
  insertionMethod: 'clipboard',
  charsInserted: 12,
  appContext: null,
  focusRestored: true,
});
const states = () =>
  desktop.emitted.filter((e) => e.event === 'overlay:recording-state').map((e) => (e.payload as { state: string; mode: string }).state);
const toasts = () =>
  desktop.emitted
    .filter((e) => e.event === 'overlay:toast')
    .map((e) => {
      const { type, message, description } = e.payload as { type: string; message: string; description: string };
      return `${type}: ${message} / ${description}`;
    });

describe('a finished recording', () => {
  // Recordings with their distance in ms from the one before.
  it.each<[string, MountOptions['native'], [number, number, number?][], { queued: number[]; webEnds: number[]; toasts: string[]; errors: number }]>([
    ['without audio', true, [[0, 800, 0]], { queued: [], webEnds: [], toasts: ['error: No audio captured / Please check your microphone connection.'], errors: 1 }],
    ['of 199 ms', true, [[0, 199]], { queued: [], webEnds: [], toasts: ['warning: Recording too short / Hold the key a bit longer.'], errors: 1 }],
    ['of 200 ms on the web path', false, [[0, 200]], { queued: [], webEnds: [200], toasts: [], errors: 0 }],
    ['of 499 ms on the native path (dropped natively)', true, [[0, 499]], { queued: [], webEnds: [], toasts: [], errors: 0 }],
    ['of 500 ms on the native path', true, [[0, 500]], { queued: [500], webEnds: [], toasts: [], errors: 0 }],
    ['twice within 999 ms', true, [[0, 600], [999, 700]], { queued: [600], webEnds: [], toasts: [], errors: 0 }],
    ['twice 1000 ms apart', true, [[0, 600], [1000, 700]], { queued: [600, 700], webEnds: [], toasts: [], errors: 0 }],
    ['with the flag unreadable', 'fails', [[0, 600]], { queued: [], webEnds: [600], toasts: [], errors: 0 }],
  ])('%s', async (_name, native, recordings, expected) => {
    const { result: view, seen } = mount({ native });
    await settle();
    for (const [gap, durationMs, bytes] of recordings) {
      await advance(gap);
      await fire('native-recording-complete', recording(durationMs, bytes));
    }
    expect(view.current.pendingAudio.current.map((entry) => entry.durationMs)).toEqual(expected.queued);
    expect(seen.webEnds.map((entry) => entry?.durationMs)).toEqual(expected.webEnds);
    expect(toasts()).toEqual(expected.toasts);
    expect(sounds.errors).toBe(expected.errors);
    expect(states()).toEqual(expected.toasts.length ? ['hidden'] : []);
  });

  it('keeps the samples as floats from the PCM bytes', async () => {
    const { result: view } = mount();
    await settle();
    await fire('native-recording-complete', { ...recording(600), audioData: [0xff, 0x7f, 0x00, 0x80] });
    expect(Array.from(view.current.pendingAudio.current[0].audioData)).toEqual([1, -1]);
    expect(view.current.pendingAudio.current[0].sampleRate).toBe(16000);
  });
});

describe('the outcome of a queued recording', () => {
  it.each<[string, string | null, number]>([
    ['kept natively', 'tx-failed', 1],
    ['not kept', null, 0],
  ])('a native failure (%s) ends the page\'s processing only: the row, toast and sound are not the page\'s', async (_name, transcriptionId, refresh) => {
    const { result: view, seen } = mount();
    await settle();
    await fire('native-recording-complete', recording(700));
    await fire('native-transcription-error', { error: 'Quota used up', code: 'access_denied', canRetry: false, transcriptionId, saveError: null });
    expect(toasts()).toEqual([]);
    expect(states()).toEqual([]);
    expect(sounds.errors).toBe(0);
    expect(seen.failed).toEqual([]);
    expect(seen.refresh).toBe(refresh);
    expect(view.current.pendingAudio.current).toEqual([]);
  });

  it.each<[string, boolean, string[]]>([
    ['native', true, []],
    ['web', false, ['done', 'hidden']],
  ])('a result with the %s flag: follow-up, list renewed, queue shortened, overlay %j', async (_name, native, expected) => {
    const { result: view, seen } = mount({ native });
    await settle();
    await fire('native-recording-complete', recording(700));
    view.current.pendingAudio.current.push({ audioData: new Float32Array(1), durationMs: 1, sampleRate: 16000 });
    await fire('native-transcription-complete', result('tx-9'));
    expect(seen.followUps).toEqual(['tx-9']);
    expect(seen.refresh).toBe(1);
    expect(states()).toEqual(expected.slice(0, 1));
    await advance(200);
    expect(states()).toEqual(expected);
    expect(view.current.pendingAudio.current).toHaveLength(native ? 1 : 0);
  });

  it('a retry notice names the attempt', async () => {
    mount();
    await settle();
    await fire('transcription-retry', { attempt: 2, max_attempts: 3, message: 'retrying' });
    expect(toasts()).toEqual(['info: Taking longer than usual / Retrying... (attempt 2/3)']);
  });
});

describe('the recording start', () => {
  const press = async () => {
    await fire('hotkey-down', { eventType: 'hotkey-down', timestamp: 1, hotkey: 'Insert' });
  };

  it('sends "recording" and the microphone notice once per load, naming the chosen microphone', async () => {
    rows.set('app_settings', JSON.stringify({ audio: { selectedMicrophoneName: 'USB Mic' } }));
    const first = mount();
    await settle();
    await press();
    expect(states()).toEqual(['recording']);
    first.unmount();
    const second = mount();
    await settle();
    await press();
    const notices = desktop.emitted.filter((e) => e.event === 'overlay:mic-notification').map((e) => e.payload);
    expect(notices).toEqual([{ deviceName: 'USB Mic' }]);
    second.unmount();
  });

  it('with a token that cannot be made valid: no "recording", the hotkey state is reset', async () => {
    const { result: view } = mount({ tokenValid: false });
    await settle();
    await press();
    expect(states()).toEqual([]);
    expect(view.current.hotkey.isRecordingActive).toBe(false);
  });

  it('the lock turns the toggle on; a failure or no speech turns it off again', async () => {
    for (const outcome of ['native-transcription-error', 'no-speech-detected'] as const) {
      const { result: view, unmount } = mount();
      await settle();
      await fire('fn-key-locked', true);
      expect(view.current.hotkey.isToggleRecording).toBe(true);
      expect(desktop.emitted.filter((e) => e.event === 'overlay:recording-state').at(-1)?.payload).toEqual({ state: 'recording', mode: 'toggle' });
      if (outcome === 'no-speech-detected') await fire(outcome, { duration_ms: 1 });
      else await fire(outcome, { error: 'x', code: 'timeout', canRetry: true });
      expect(view.current.hotkey.isToggleRecording).toBe(false);
      unmount();
    }
  });

  it('a stop from the overlay stops the Fn-key recording; a token request forces a refresh', async () => {
    const { seen } = mount();
    await settle();
    act(() => desktop.firePage('overlay:stop-recording', null));
    await fire('token-refresh-needed', { reason: 'expired' });
    expect(desktop.callsOf('fn_key_stop_recording')).toHaveLength(1);
    expect(seen.tokenChecks).toContain(true);
  });
});

it('leaving the page removes the listeners and empties the queue; later events do nothing', async () => {
  const { result: view, unmount, seen } = mount();
  await settle();
  await fire('native-recording-complete', recording(700));
  const queue = view.current.pendingAudio;
  unmount();
  await settle();
  expect(queue.current).toEqual([]);
  expect(desktop.listenerCount('native-transcription-complete')).toBe(0);
  await fire('native-transcription-complete', result());
  expect(seen.followUps).toEqual([]);
});

it('a hand-over without a recording ends as a failed one', async () => {
  const { createWebTranscriptionPath } = await import('./webTranscriptionPath');
  const { homeDeps } = await import('./homeTestDeps');
  const home = homeDeps();
  const stored: PendingAudioEntry[] = [];
  const path = createWebTranscriptionPath({
    ...home.deps,
    socket: {
      connectAndWait: async () => true,
      sendConfig: () => true,
      sendAudioChunk: () => true,
      stop: () => true,
      disconnect: () => undefined,
    },
    saveFailedRecording: (entry) => void stored.push(entry),
  });
  await path.endRecording(undefined);
  expect(home.log).toEqual([
    'state processing',
    'sound error',
    'state hidden',
    'toast error connection.processingFailed / connection.errorOccurred',
    'processing false',
  ]);
  expect(stored).toEqual([]);
  path.clearProcessingTimers();
});

it('the hotkey is registered while the user is ready and unregistered when the user stops being ready', async () => {
  const { signOut } = mount();
  await settle();
  expect(desktop.callsOf('hotkey_register')).toHaveLength(1);
  expect(desktop.callsOf('hotkey_unregister')).toHaveLength(0);
  signOut();
  await settle();
  expect(desktop.callsOf('hotkey_unregister')).toHaveLength(1);
});
