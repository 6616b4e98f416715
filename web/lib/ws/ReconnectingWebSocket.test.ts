import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../../test/fakeSocket';
import { ReconnectingWebSocket, type ConnectionState, type ReconnectingWebSocketOptions } from './ReconnectingWebSocket';

const URL = 'ws://127.0.0.1:9/ws/transcribe?token=secret';

function make(options: Partial<ReconnectingWebSocketOptions> = {}) {
  const states: ConnectionState[] = [];
  const closes: CloseEvent[] = [];
  const opened = vi.fn();
  const client = new ReconnectingWebSocket({
    url: URL,
    WebSocketImpl: FakeSocket,
    onStateChange: (state) => states.push(state),
    onClose: (event) => closes.push(event),
    onOpen: opened,
    ...options,
  });
  return { client, states, closes, opened };
}

// Runs the clock timer by timer until the next socket is made; gives the wait in ms, or null when
// no timer is left to make one.
function waitForNextSocket(): number | null {
  const before = FakeSocket.instances.length;
  const start = Date.now();
  while (vi.getTimerCount() > 0) {
    vi.advanceTimersToNextTimer();
    if (FakeSocket.instances.length > before) return Date.now() - start;
  }
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('ReconnectingWebSocket', () => {
  it.each([
    ['the defaults', {}, [1000, 2000, 4000, 8000, 16000]],
    ['custom attempts, delay and cap', { reconnectAttempts: 7, reconnectDelay: 300, maxReconnectDelay: 5000 }, [300, 600, 1200, 2400, 4800, 5000, 5000]],
    ['options given as undefined keep their defaults', { reconnectAttempts: undefined, reconnectDelay: undefined }, [1000, 2000, 4000, 8000, 16000]],
    ['no attempts allowed', { reconnectAttempts: 0 }, []],
  ])('reconnects after unclean losses on the doubling schedule, %s', (_name, options, schedule) => {
    const { client, states } = make(options);
    client.connect();
    const waits: number[] = [];
    for (;;) {
      FakeSocket.last().closed({ wasClean: false });
      const wait = waitForNextSocket();
      if (wait === null) break;
      waits.push(wait);
    }
    expect(waits).toEqual(schedule);
    expect(client.getState()).toBe('disconnected');
    // Each state change reported once, never a repeated value.
    expect(states).toEqual([
      'connecting',
      ...schedule.flatMap(() => ['reconnecting', 'connecting']),
      'disconnected',
    ]);
  });

  it('restores the attempt budget only when a socket opens', () => {
    const { client } = make();
    client.connect();
    for (let i = 0; i < 3; i++) {
      FakeSocket.last().closed();
      waitForNextSocket();
    }
    FakeSocket.last().open();
    expect(client.getState()).toBe('connected');
    const waits: number[] = [];
    for (;;) {
      FakeSocket.last().closed();
      const wait = waitForNextSocket();
      if (wait === null) break;
      waits.push(wait);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000]);

    // A disconnect does not restore it: after the budget is spent a connect makes one attempt, and
    // its unclean end goes straight to "disconnected".
    client.disconnect();
    client.connect();
    expect(FakeSocket.last().readyState).toBe(FakeSocket.CONNECTING);
    FakeSocket.last().closed();
    expect(client.getState()).toBe('disconnected');
    expect(waitForNextSocket()).toBeNull();
  });

  it('stays closed after a clean close or a close by its owner', () => {
    const { client, states, closes } = make();
    client.connect();
    FakeSocket.last().open();
    FakeSocket.last().closed({ wasClean: true, code: 1000 });
    expect(client.getState()).toBe('disconnected');
    expect(waitForNextSocket()).toBeNull();

    client.connect();
    const socket = FakeSocket.last();
    socket.open();
    client.disconnect();
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'Client disconnect' });
    // The closed socket's own close event still reaches the owner, unclean or not, and changes nothing.
    socket.closed({ wasClean: false });
    expect(closes).toHaveLength(2);
    expect(client.getState()).toBe('disconnected');
    expect(waitForNextSocket()).toBeNull();
    expect(states).toEqual(['connecting', 'connected', 'disconnected', 'connecting', 'connected', 'disconnected']);
  });

  it('cancels a waiting reconnection on disconnect, and reports nothing when already disconnected', () => {
    const { client, states } = make();
    client.disconnect();
    expect(states).toEqual([]);
    client.connect();
    FakeSocket.last().closed();
    expect(client.getState()).toBe('reconnecting');
    client.disconnect();
    expect(waitForNextSocket()).toBeNull();
    expect(FakeSocket.instances).toHaveLength(1);
    expect(states).toEqual(['connecting', 'reconnecting', 'disconnected']);
  });

  it('connects at once while a reconnection waits; the waiting timer later finds the socket in place', () => {
    const { client } = make();
    client.connect();
    FakeSocket.last().closed();
    vi.advanceTimersByTime(400);
    client.connect();
    expect(FakeSocket.instances).toHaveLength(2);
    expect(client.getState()).toBe('connecting');
    // The first timer fires at 1000 ms and finds a socket opening: no third socket.
    vi.advanceTimersByTime(600);
    expect(FakeSocket.instances).toHaveLength(2);
    FakeSocket.last().open();
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.instances).toHaveLength(2);
    expect(client.getState()).toBe('connected');
  });

  it('cancels every waiting timer on disconnect, also one a connect left behind', () => {
    const { client } = make();
    client.connect();
    FakeSocket.last().closed();
    client.connect();
    FakeSocket.last().closed();
    // Two timers wait now (1000 ms and 2000 ms); neither may reopen the connection.
    client.disconnect();
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.instances).toHaveLength(2);
    expect(client.getState()).toBe('disconnected');
  });

  it('ignores a replaced socket that finishes closing', () => {
    const { client, closes } = make();
    client.connect();
    const first = FakeSocket.last();
    first.open();
    first.close(); // the socket is closing, e.g. the server sent its close frame
    client.connect();
    const second = FakeSocket.last();
    expect(second).not.toBe(first);
    first.closed({ wasClean: false });
    expect(closes).toHaveLength(1);
    expect(client.getState()).toBe('connecting');
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it('does nothing on a second connect while the first socket opens', () => {
    const { client } = make();
    client.connect();
    client.connect();
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('treats a socket that cannot be made as an unclean loss, and logs its address without the token', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    FakeSocket.throwOnCreate = new SyntaxError(`The URL '${URL}' is invalid.`);
    const { client, states } = make();
    client.connect();
    expect(states).toEqual(['connecting', 'reconnecting']);
    expect(waitForNextSocket()).toBe(1000);
    const lines = logged.mock.calls.map((args) => args.join(' '));
    expect(lines).toEqual(['[WebSocket] Could not open ws://127.0.0.1:9/ws/transcribe?token=redacted: SyntaxError']);
    logged.mockRestore();
  });

  it('reports errors without changing state, and hands every message over as it came', () => {
    const onError = vi.fn();
    const onMessage = vi.fn();
    const { client, states, opened } = make({ onError, onMessage });
    client.connect();
    const socket = FakeSocket.last();
    socket.error();
    expect(onError).toHaveBeenCalledTimes(1);
    expect(states).toEqual(['connecting']);
    socket.open();
    expect(opened).toHaveBeenCalledTimes(1);
    const bytes = new Uint8Array([1, 2]);
    socket.message('text');
    socket.message(bytes);
    expect(onMessage.mock.calls.map(([event]) => event.data)).toEqual(['text', bytes]);
  });

  it('sends only while connected and the socket is open', () => {
    const { client } = make();
    const table: [string, () => void, boolean][] = [
      ['disconnected', () => {}, false],
      ['connecting', () => client.connect(), false],
      ['connected', () => FakeSocket.last().open(), true],
      ['connected, socket closing', () => FakeSocket.last().close(), false],
      ['reconnecting', () => FakeSocket.last().closed(), false],
    ];
    for (const [name, step, expected] of table) {
      step();
      expect([name, client.send('a'), client.sendJSON({ b: 1 }), client.isConnected()]).toEqual([name, expected, expected, expected]);
    }
    waitForNextSocket();
    FakeSocket.last().open();
    FakeSocket.last().refuseSend = true;
    expect(client.send(new Uint8Array([1]))).toBe(false);
    FakeSocket.last().refuseSend = false;
    expect(client.send(new Uint8Array([7, 8]).buffer)).toBe(true);
    expect(client.sendJSON({ get bad() { throw new Error('no'); } })).toBe(false);
    expect(FakeSocket.last().sent).toEqual([new Uint8Array([7, 8])]);
    // Nothing sent earlier was kept for later.
    expect(FakeSocket.instances[0].sent).toEqual(['a', '{"b":1}']);
  });

  it('is "connected" before the owner\'s open work runs', () => {
    let seen: [ConnectionState, boolean] | undefined;
    const { client } = make({ onOpen: () => (seen = [client.getState(), client.send('config')]) });
    client.connect();
    FakeSocket.last().open();
    expect(seen).toEqual(['connected', true]);
  });
});
