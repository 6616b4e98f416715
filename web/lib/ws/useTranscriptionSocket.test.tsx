// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../../test/fakeSocket';
import { useTranscriptionSocket, type UseTranscriptionSocketOptions } from './useTranscriptionSocket';

function mount(initial: UseTranscriptionSocketOptions = { token: 'token-1' }) {
  return renderHook((props: UseTranscriptionSocketOptions) => useTranscriptionSocket({ baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, ...props }), {
    initialProps: initial,
  });
}

// Connects the hook's session and opens its socket.
async function connected(hook: ReturnType<typeof mount>) {
  let waited!: Promise<boolean>;
  act(() => {
    waited = hook.result.current.connectAndWait();
  });
  act(() => FakeSocket.last().open());
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
  expect(await waited).toBe(true);
  return FakeSocket.last();
}

const say = (socket: FakeSocket, message: object) => act(() => socket.message(JSON.stringify(message)));

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('useTranscriptionSocket', () => {
  it('turns the server messages into page state', async () => {
    const hook = mount();
    const socket = await connected(hook);
    const state = () => {
      const { currentText, transcriptions, lastError, status } = hook.result.current;
      return { currentText, texts: transcriptions.map((entry) => entry.text), lastError, status };
    };

    say(socket, { type: 'transcription', text: 'partial', is_final: false });
    expect(state()).toEqual({ currentText: 'partial', texts: [], lastError: null, status: '' });
    say(socket, { type: 'transcription', text: '  \n ', is_final: true });
    expect(state()).toMatchObject({ currentText: '  \n ', texts: [] });

    say(socket, { type: 'error', message: 'Audio too short' });
    expect(state()).toMatchObject({ lastError: 'Audio too short' });
    expect(socket.readyState).toBe(FakeSocket.OPEN);

    const before = hook.result.current.transcriptions;
    vi.setSystemTime(new Date('2026-01-02T03:04:05Z'));
    say(socket, { type: 'transcription', text: 'One.', raw_text: 'one', is_final: true, language: 'en', duration: 1.5, enhanced: true });
    vi.setSystemTime(new Date('2026-01-02T03:04:06Z'));
    say(socket, { type: 'transcription', text: 'Two.', is_final: true });
    expect(state()).toEqual({ currentText: 'Two.', texts: ['One.', 'Two.'], lastError: null, status: '' });
    expect(hook.result.current.transcriptions[0]).toEqual({
      text: 'One.',
      rawText: 'one',
      isFinal: true,
      language: 'en',
      duration: 1.5,
      enhanced: true,
      timestamp: Date.parse('2026-01-02T03:04:05Z'),
    });
    expect(hook.result.current.transcriptions[1].timestamp).toBe(Date.parse('2026-01-02T03:04:06Z'));
    // The list is replaced, never changed in place.
    expect(before).toEqual([]);

    say(socket, { type: 'status', message: 'processing' });
    expect(state()).toMatchObject({ currentText: 'Two.', status: 'processing' });
    say(socket, { type: 'status', message: 'stopped' });
    expect(state()).toMatchObject({ currentText: '', status: 'stopped' });

    act(() => socket.message('{not json'));
    expect(state()).toMatchObject({ currentText: '', status: 'stopped', texts: ['One.', 'Two.'] });

    // "disconnected" empties the status; the list stays.
    act(() => socket.closed({ wasClean: true }));
    expect(hook.result.current.connectionState).toBe('disconnected');
    expect(state()).toMatchObject({ status: '', texts: ['One.', 'Two.'] });
  });

  it('follows the connection state, and offers reset and clearTranscriptions', async () => {
    const hook = mount();
    expect([hook.result.current.connectionState, hook.result.current.isConnected]).toEqual(['disconnected', false]);
    const socket = await connected(hook);
    expect([hook.result.current.connectionState, hook.result.current.isConnected]).toEqual(['connected', true]);
    say(socket, { type: 'transcription', text: 'Kept.', is_final: true });
    say(socket, { type: 'error', message: 'oops' });
    socket.sent = [];

    let sent!: boolean;
    act(() => {
      sent = hook.result.current.reset();
    });
    expect(sent).toBe(true);
    expect(socket.json()).toEqual([{ command: 'reset' }]);
    expect([hook.result.current.currentText, hook.result.current.lastError, hook.result.current.transcriptions.length]).toEqual(['', null, 1]);

    say(socket, { type: 'transcription', text: 'More.', is_final: false });
    act(() => hook.result.current.clearTranscriptions());
    expect([hook.result.current.currentText, hook.result.current.transcriptions]).toEqual(['', []]);
    expect(socket.json()).toEqual([{ command: 'reset' }]);

    act(() => socket.closed({ wasClean: false }));
    expect(hook.result.current.connectionState).toBe('reconnecting');
  });

  it('makes a new idle session when the token changes, closing the old one and keeping the list', async () => {
    const hook = mount({ token: 'token-1' });
    const first = await connected(hook);
    say(first, { type: 'transcription', text: 'Before the change.', is_final: true });
    const list = hook.result.current.transcriptions;

    hook.rerender({ token: 'token-2' });
    expect(first.closedWith).toEqual({ code: 1000, reason: 'Client disconnect' });
    expect(FakeSocket.instances).toHaveLength(1);
    expect(hook.result.current.transcriptions).toBe(list);
    expect(hook.result.current.connectionState).toBe('disconnected');
    // A late message of the old connection changes nothing.
    act(() => first.message(JSON.stringify({ type: 'transcription', text: 'late', is_final: true })));
    expect(hook.result.current.transcriptions).toBe(list);

    const second = await connected(hook);
    expect(second.url).toBe('ws://127.0.0.1:9/ws/transcribe?token=token-2');

    // A new configuration alone makes no new session.
    hook.rerender({ token: 'token-2', config: { enhance: false } });
    expect(second.closedWith).toBeNull();

    // Without a token there is no session: nothing connects, nothing is sent.
    hook.rerender({ token: null });
    expect(second.closedWith).toEqual({ code: 1000, reason: 'Client disconnect' });
    let waited!: boolean;
    await act(async () => {
      waited = await hook.result.current.connectAndWait();
    });
    const r = hook.result.current;
    expect([waited, r.sendConfig({}), r.sendAudioChunk(new Uint8Array([1])), r.sendAudioBase64('AA=='), r.stop(), r.process(), r.reset()]).toEqual(
      [false, false, false, false, false, false, false],
    );
    expect(FakeSocket.instances).toHaveLength(2);

    hook.rerender({ token: 'token-3', baseUrl: 'ws://127.0.0.1:10', autoConnect: true });
    expect(FakeSocket.last().url).toBe('ws://127.0.0.1:10/ws/transcribe?token=token-3');
    hook.unmount();
    expect(FakeSocket.last().closedWith).toEqual({ code: 1000, reason: 'Client disconnect' });
  });

  it('resolves connectAndWait at once when connected, and false after 5 s while reconnecting goes on', async () => {
    const hook = mount();
    await connected(hook);
    let now!: Promise<boolean>;
    act(() => {
      now = hook.result.current.connectAndWait();
    });
    expect(await now).toBe(true);
    expect(FakeSocket.instances).toHaveLength(1);

    // The service goes away: every attempt fails uncleanly.
    act(() => FakeSocket.last().closed({ wasClean: false }));
    let result: boolean | undefined;
    act(() => {
      void hook.result.current.connectAndWait().then((value) => (result = value));
    });
    // connect() while a reconnection waits starts an attempt at once.
    expect(FakeSocket.instances).toHaveLength(2);
    act(() => FakeSocket.last().closed({ wasClean: false }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4950);
    });
    expect(result).toBeUndefined();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(result).toBe(false);
    // The reconnections keep going after the time-out, and a later call finds the session open.
    act(() => FakeSocket.last().closed({ wasClean: false }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4000);
    });
    const made = FakeSocket.instances.length;
    expect(made).toBeGreaterThan(2);
    act(() => FakeSocket.last().open());
    let again!: Promise<boolean>;
    act(() => {
      again = hook.result.current.connectAndWait();
    });
    expect(await again).toBe(true);
    expect(FakeSocket.instances).toHaveLength(made);
    // What a caller sends after the wait follows the opening configuration.
    act(() => {
      hook.result.current.sendConfig({ enhance: true });
    });
    expect(FakeSocket.last().json()).toEqual([
      { command: 'config', sample_rate: 16000, channels: 1, enhance: true },
      { command: 'config', enhance: true },
    ]);
  });
});
