// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../../test/fakeSocket';
import { useSyncWebSocket, type UseSyncWebSocketOptions } from './useSyncWebSocket';

const TOKEN = 'secret token+/=';

function mount(options: UseSyncWebSocketOptions = {}) {
  return renderHook((props: UseSyncWebSocketOptions) => useSyncWebSocket(props), {
    initialProps: { baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, getAccessToken: async () => TOKEN, ...options },
  });
}

// Lets the token read and the socket's construction happen.
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const say = (socket: FakeSocket, frame: unknown) => act(() => socket.message(typeof frame === 'string' ? frame : JSON.stringify(frame)));
let logged: string[];

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
  logged = [];
  for (const method of ['log', 'warn', 'error'] as const)
    vi.spyOn(console, method).mockImplementation((...args) => void logged.push(args.map(String).join(' ')));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('useSyncWebSocket', () => {
  it('opens with the token in the address, counts devices, and never logs the token', async () => {
    const hook = mount();
    expect(hook.result.current.connectionState).toBe('connecting');
    await settle();
    const socket = FakeSocket.last();
    expect(socket.url).toBe(`ws://127.0.0.1:9/ws/sync?token=${encodeURIComponent(TOKEN)}`);
    act(() => socket.open());
    expect(hook.result.current.connectionState).toBe('connected');
    say(socket, { type: 'connected', device_count: 3 });
    expect(hook.result.current.deviceCount).toBe(3);
    say(socket, { type: 'connected' });
    expect(hook.result.current.deviceCount).toBe(1);
    act(() => socket.closed({ code: 1006 }));
    expect(hook.result.current).toMatchObject({ connectionState: 'disconnected', deviceCount: 0 });
    expect(logged.join('\n')).not.toContain(encodeURIComponent(TOKEN));
    expect(logged.join('\n')).not.toContain('secret');
  });

  it('turns announcements into the newest callbacks and answers ping with pong', async () => {
    const first = vi.fn();
    const hook = mount({ onTranscriptionCreated: first });
    await settle();
    const socket = FakeSocket.last();
    act(() => socket.open());
    const callbacks = {
      onTranscriptionCreated: vi.fn(),
      onTranscriptionUpdated: vi.fn(),
      onTranscriptionDeleted: vi.fn(),
      onNoteCreated: vi.fn(),
      onNoteUpdated: vi.fn(),
      onNoteDeleted: vi.fn(() => {
        throw new Error('the owner failed');
      }),
      onNotificationCountChanged: vi.fn(),
    };
    hook.rerender({ baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, getAccessToken: async () => TOKEN, ...callbacks });
    const frames: [unknown, keyof typeof callbacks | null, unknown][] = [
      [{ type: 'transcription_created', id: 't1' }, 'onTranscriptionCreated', 't1'],
      [{ type: 'transcription_updated', id: 't2' }, 'onTranscriptionUpdated', 't2'],
      [{ type: 'transcription_deleted', id: 't3' }, 'onTranscriptionDeleted', 't3'],
      [{ type: 'note_created', id: 'n1' }, 'onNoteCreated', 'n1'],
      [{ type: 'note_updated', id: 'n2' }, 'onNoteUpdated', 'n2'],
      [{ type: 'note_deleted', id: 'n3' }, 'onNoteDeleted', 'n3'],
      [{ type: 'notification_count_changed', unread_count: 4 }, 'onNotificationCountChanged', { unread_count: 4 }],
      [{ type: 'notification_count_changed' }, 'onNotificationCountChanged', { unread_count: 0 }],
      [{ type: 'transcription_created' }, null, null],
      [{ type: 'something_new', id: 'x' }, null, null],
      ['not json {', null, null],
      ['null', null, null],
      [{ type: 'pong' }, null, null],
    ];
    for (const [frame, name, argument] of frames) {
      for (const callback of Object.values(callbacks)) callback.mockClear();
      say(socket, frame);
      const called = Object.entries(callbacks).filter(([, callback]) => callback.mock.calls.length > 0);
      expect(called.map(([key, callback]) => [key, callback.mock.calls[0][0]])).toEqual(name ? [[name, argument]] : []);
    }
    expect(first).not.toHaveBeenCalled();
    expect(logged.some((line) => line.startsWith('[SyncWebSocket] Failed to parse message:'))).toBe(true);

    say(socket, { type: 'ping' });
    expect(socket.json()).toEqual([{ type: 'pong' }]);
    expect(socket.readyState).toBe(FakeSocket.OPEN);
  });

  it('waits 1, 2, 4 ... 30 s between reconnects, starts over after an open, stops at 4003', async () => {
    const hook = mount();
    await settle();
    const waits: number[] = [];
    const lose = async (code = 1006) => {
      act(() => FakeSocket.last().closed({ code }));
      const line = [...logged].reverse().find((l) => l.startsWith('[SyncWebSocket] Reconnecting in'));
      waits.push(Number(line?.match(/in (\d+)ms/)?.[1]));
      const before = FakeSocket.instances.length;
      await act(async () => void (await vi.advanceTimersByTimeAsync(waits.at(-1)! - 1)));
      expect(FakeSocket.instances).toHaveLength(before);
      await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
      expect(FakeSocket.instances).toHaveLength(before + 1);
    };
    for (let i = 0; i < 7; i++) await lose(i === 3 ? 1000 : 1006);
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    act(() => FakeSocket.last().open());
    waits.length = 0;
    await lose();
    expect(waits).toEqual([1000]);

    act(() => FakeSocket.last().closed({ code: 4003, reason: 'Invalid token' }));
    const count = FakeSocket.instances.length;
    await act(async () => void (await vi.advanceTimersByTimeAsync(120_000)));
    expect(FakeSocket.instances).toHaveLength(count);
    expect(hook.result.current.connectionState).toBe('disconnected');
  });

  it('a manual disconnect closes with 1000 and stays closed; reconnect ignores the old socket', async () => {
    const hook = mount();
    await settle();
    const old = FakeSocket.last();
    act(() => old.open());
    act(() => hook.result.current.reconnect());
    expect(old.closedWith).toEqual({ code: 1000, reason: 'Manual disconnect' });
    await settle();
    const fresh = FakeSocket.last();
    expect(fresh).not.toBe(old);
    act(() => fresh.open());
    // The old socket's late events touch neither the new one's state nor schedule anything.
    act(() => old.error());
    act(() => old.closed({ code: 1006 }));
    expect(hook.result.current.connectionState).toBe('connected');
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(FakeSocket.instances).toHaveLength(2);

    act(() => hook.result.current.disconnect());
    expect(fresh.closedWith).toEqual({ code: 1000, reason: 'Manual disconnect' });
    act(() => fresh.closed({ code: 1000 }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(FakeSocket.instances).toHaveLength(2);
    expect(hook.result.current.connectionState).toBe('disconnected');
  });

  it('without a token, or when the socket cannot be made, ends in error with no retry', async () => {
    const hook = mount({ getAccessToken: async () => null });
    await settle();
    expect(hook.result.current.connectionState).toBe('error');
    expect(logged).toContain('[SyncWebSocket] No access token available');
    FakeSocket.throwOnCreate = new SyntaxError(`bad address ws://x/ws/sync?token=${TOKEN}`);
    hook.rerender({ baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, getAccessToken: async () => TOKEN });
    act(() => hook.result.current.reconnect());
    await settle();
    expect(hook.result.current.connectionState).toBe('error');
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(FakeSocket.instances).toHaveLength(0);
    expect(logged.join('\n')).not.toContain('secret');
  });

  it('follows enabled: closed while off, open again when on', async () => {
    const hook = mount({ enabled: false });
    await settle();
    expect(FakeSocket.instances).toHaveLength(0);
    const props = { baseUrl: 'ws://127.0.0.1:9', WebSocketImpl: FakeSocket, getAccessToken: async () => TOKEN };
    hook.rerender({ ...props, enabled: true });
    await settle();
    act(() => FakeSocket.last().open());
    hook.rerender({ ...props, enabled: false });
    expect(FakeSocket.last().closedWith).toEqual({ code: 1000, reason: 'Manual disconnect' });
    await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
    expect(FakeSocket.instances).toHaveLength(1);
    hook.unmount();
  });
});
