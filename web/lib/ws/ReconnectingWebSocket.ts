// One WebSocket connection that reports its state, opens again after an unexpected loss with a
// doubling delay and a fixed budget of attempts, and never after a clean close or a close its owner
// asked for. Frames are handed to the owner as they come; nothing is queued while not connected.
import { redactSocketUrl } from './redactSocketUrl';

export type ConnectionState = 'disconnected' | 'connecting' | 'connected' | 'reconnecting';

// What the wrapper needs of a socket: the browser's WebSocket, or a test's fake.
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  send(data: string | ArrayBufferLike | ArrayBufferView | Blob): void;
  close(code?: number, reason?: string): void;
}

export type SocketConstructor = new (url: string) => SocketLike;

// The timer functions the reconnection uses; tests hand in their own clock.
export interface SocketClock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ReconnectingWebSocketOptions {
  url: string;
  reconnectAttempts?: number;
  reconnectDelay?: number;
  maxReconnectDelay?: number;
  onOpen?: (event: Event) => void;
  onClose?: (event: CloseEvent) => void;
  onError?: (event: Event) => void;
  onMessage?: (event: MessageEvent) => void;
  onStateChange?: (state: ConnectionState) => void;
  // The socket class, the browser's WebSocket unless given.
  WebSocketImpl?: SocketConstructor;
  // The timers, the window's unless given.
  clock?: SocketClock;
}

type Config = Required<ReconnectingWebSocketOptions>;

// WebSocket ready states; the fake sockets of the tests use the same numbers.
const CONNECTING = 0;
const OPEN = 1;

export const CLIENT_DISCONNECT_CODE = 1000;
export const CLIENT_DISCONNECT_REASON = 'Client disconnect';

const nothing = () => {};

const defaults: Omit<Config, 'url' | 'WebSocketImpl' | 'clock'> = {
  reconnectAttempts: 5,
  reconnectDelay: 1000,
  maxReconnectDelay: 30000,
  onOpen: nothing,
  onClose: nothing,
  onError: nothing,
  onMessage: nothing,
  onStateChange: nothing,
};

// Looked up when used, so a page's (or a test's) replacement of the globals is honoured.
const windowClock: SocketClock = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class ReconnectingWebSocket {
  private ws: SocketLike | null = null;
  private readonly config: Config;
  private reconnectCount = 0;
  // Pending reconnection timers. Usually one; a `connect()` while one waits and fails again adds a
  // second, and `disconnect()` must cancel both or a stale timer would reopen a closed connection.
  private readonly reconnectTimeouts = new Set<unknown>();
  private state: ConnectionState = 'disconnected';
  private manualClose = false;

  constructor(options: ReconnectingWebSocketOptions) {
    // An option given as undefined keeps its default, like one not given at all.
    const given = Object.fromEntries(Object.entries(options).filter(([, value]) => value !== undefined));
    this.config = {
      WebSocketImpl: (globalThis as { WebSocket?: SocketConstructor }).WebSocket as SocketConstructor,
      clock: windowClock,
      ...defaults,
      ...given,
    } as Config;
  }

  connect(): void {
    if (this.ws && (this.ws.readyState === OPEN || this.ws.readyState === CONNECTING)) return;
    this.manualClose = false;
    this.setState('connecting');
    let socket: SocketLike;
    try {
      socket = new this.config.WebSocketImpl(this.config.url);
    } catch (error) {
      // The browser's error text quotes the whole address, token included: only its kind is logged.
      console.error(
        `[WebSocket] Could not open ${redactSocketUrl(this.config.url)}: ${(error as Error)?.name ?? 'error'}`,
      );
      this.ws = null;
      this.handleReconnect();
      return;
    }
    this.ws = socket;
    // Only the current socket drives the machine; a replaced or dropped one may still report its
    // close to the owner, and nothing else.
    socket.onopen = (event) => {
      if (socket !== this.ws) return;
      this.reconnectCount = 0;
      this.setState('connected');
      this.config.onOpen(event);
    };
    socket.onclose = (event) => {
      this.config.onClose(event);
      if (socket !== this.ws) return;
      if (!this.manualClose && !event.wasClean) this.handleReconnect();
      else this.setState('disconnected');
    };
    socket.onerror = (event) => {
      if (socket === this.ws) this.config.onError(event);
    };
    socket.onmessage = (event) => {
      if (socket === this.ws) this.config.onMessage(event);
    };
  }

  disconnect(): void {
    this.manualClose = true;
    for (const handle of this.reconnectTimeouts) this.config.clock.clearTimeout(handle);
    this.reconnectTimeouts.clear();
    const socket = this.ws;
    this.ws = null;
    if (socket) {
      try {
        socket.close(CLIENT_DISCONNECT_CODE, CLIENT_DISCONNECT_REASON);
      } catch {
        // A socket that cannot be closed is gone all the same.
      }
    }
    this.setState('disconnected');
  }

  // One frame; false when not connected or when the socket refuses the data.
  send(data: string | ArrayBufferLike | ArrayBufferView): boolean {
    if (!this.isConnected()) return false;
    try {
      this.ws!.send(data as string);
      return true;
    } catch {
      return false;
    }
  }

  sendJSON(value: unknown): boolean {
    let text: string;
    try {
      text = JSON.stringify(value);
    } catch {
      return false;
    }
    return this.send(text);
  }

  getState(): ConnectionState {
    return this.state;
  }

  isConnected(): boolean {
    return this.state === 'connected' && this.ws !== null && this.ws.readyState === OPEN;
  }

  private handleReconnect(): void {
    if (this.manualClose || this.reconnectCount >= this.config.reconnectAttempts) {
      this.setState('disconnected');
      return;
    }
    this.setState('reconnecting');
    this.reconnectCount += 1;
    const delay = Math.min(
      this.config.reconnectDelay * 2 ** (this.reconnectCount - 1),
      this.config.maxReconnectDelay,
    );
    const handle = this.config.clock.setTimeout(() => {
      this.reconnectTimeouts.delete(handle);
      this.connect();
    }, delay);
    this.reconnectTimeouts.add(handle);
  }

  private setState(next: ConnectionState): void {
    if (next === this.state) return;
    this.state = next;
    this.config.onStateChange(next);
  }
}
