// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import type { NativeEvents } from '../../lib/desktopContract';
import { AuthContextProvider, type AuthContextValue } from '../../providers/AuthProvider';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../test/fakeDesktop';
import { DictationFailureNotice } from './DictationFailureNotice';

const sounds = vi.hoisted(() => ({ errors: 0 }));
vi.mock('../../lib/audio/feedback', async (original) => ({
  ...(await original<typeof import('../../lib/audio/feedback')>()),
  playErrorSound: () => void sounds.errors++,
}));

let desktop: FakeDesktop;
beforeEach(() => {
  sounds.errors = 0;
  desktop = installFakeDesktop();
  for (const cmd of ['show_overlay', 'hide_overlay']) desktop.script(cmd, { value: null });
});
afterEach(() => removeFakeDesktop());

function mount(status: AuthContextValue['status'] = 'authenticated') {
  const auth = { status, user: status === 'authenticated' ? { id: 'user-1' } : null } as unknown as AuthContextValue;
  return render(
    <AuthContextProvider value={auth}>
      <DictationFailureNotice />
    </AuthContextProvider>,
  );
}

const toasts = () =>
  desktop.emitted
    .filter((e) => e.event === 'overlay:toast')
    .map((e) => {
      const { type, message, description } = e.payload as { type: string; message: string; description: string };
      return `${type}: ${message} / ${description}`;
    });

async function fail(payload: NativeEvents['native-transcription-error']) {
  await act(async () => {
    desktop.fire('native-transcription-error', payload);
    await Promise.resolve();
  });
}

// No page of the dictation side is mounted here: the notice alone tells the user.
it.each<[string, Partial<NativeEvents['native-transcription-error']>, string[]]>([
  ['connection_failed, kept', { code: 'connection_failed', transcriptionId: 'tx-1' }, ['error: Connection failed / Could not connect to transcription service.']],
  ['timeout', { code: 'timeout' }, ['error: Transcription timed out / Please try again']],
  ['audio_too_short', { code: 'audio_too_short' }, ['error: Recording too short / Hold the key a bit longer.']],
  ['auth_error', { code: 'auth_error' }, ['error: Session Expired / Your session expired. Please try again.']],
  ['access_denied', { code: 'access_denied' }, ['error: Transcription failed / Quota used up']],
  [
    'not kept: disk full',
    { code: 'timeout', saveError: 'Failed to save transcription: database or disk is full' },
    ['error: Transcription timed out / Please try again', 'error: Could not save to history / the disk is full'],
  ],
  [
    'not kept: another cause',
    { code: 'timeout', saveError: 'Failed to write audio file: Permission denied' },
    ['error: Transcription timed out / Please try again', 'error: Could not save to history / Failed to write audio file: Permission denied'],
  ],
])('a failure (%s) on any page: the error sound and the toasts', async (_name, fields, expected) => {
  mount();
  await fail({ error: 'Quota used up', code: 'timeout', canRetry: false, transcriptionId: null, saveError: null, ...fields });
  expect(toasts()).toEqual(expected);
  expect(sounds.errors).toBe(1);
  expect(desktop.callsOf('show_overlay').length).toBeGreaterThan(0);
});

it.each<AuthContextValue['status']>(['unauthenticated', 'loading'])(
  'a dictation made with nobody signed in (%s) is told once, with why it is not in the history; then unmounted, it stops listening',
  async (status) => {
    const { unmount } = mount(status);
    await fail({ error: 'Authentication token expired. Please refresh and try again.', code: 'auth_error', canRetry: true, transcriptionId: null, saveError: 'Not signed in' });
    expect(toasts()).toEqual(['error: Session Expired / Your session expired. Please try again.', 'error: Could not save to history / Not signed in']);
    expect(sounds.errors).toBe(1);
    unmount();
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(desktop.listenerCount('native-transcription-error')).toBe(0);
  },
);
