// A WebSocket stand-in for unit tests of the socket clients: each construction is recorded, frames
// the client sends are kept, and the test plays the server's side (open, message, close, error).
import type { SocketLike } from '../lib/ws/ReconnectingWebSocket';

export class FakeSocket implements SocketLike {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;

  // Every socket made since the last `reset()`, oldest first.
  static instances: FakeSocket[] = [];
  // When set, the next construction throws it (as the browser does for a malformed address).
  static throwOnCreate: Error | null = null;

  static reset() {
    FakeSocket.instances = [];
    FakeSocket.throwOnCreate = null;
  }

  static last(): FakeSocket {
    const socket = FakeSocket.instances.at(-1);
    if (!socket) throw new Error('no socket was made');
    return socket;
  }

  readyState = FakeSocket.CONNECTING;
  sent: (string | Uint8Array)[] = [];
  closedWith: { code?: number; reason?: string } | null = null;
  refuseSend = false;
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;

  constructor(readonly url: string) {
    if (FakeSocket.throwOnCreate) {
      const error = FakeSocket.throwOnCreate;
      FakeSocket.throwOnCreate = null;
      throw error;
    }
    FakeSocket.instances.push(this);
  }

  send(data: string | ArrayBufferLike | ArrayBufferView | Blob) {
    if (this.readyState !== FakeSocket.OPEN || this.refuseSend) throw new Error('InvalidStateError');
    if (typeof data === 'string') this.sent.push(data);
    else if (ArrayBuffer.isView(data)) this.sent.push(new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength)));
    else this.sent.push(new Uint8Array((data as ArrayBuffer).slice(0)));
  }

  // The client's close: the socket starts closing; the test ends it with `closed()`.
  close(code?: number, reason?: string) {
    this.closedWith = { code, reason };
    this.readyState = FakeSocket.CLOSING;
  }

  // The text frames sent, parsed.
  json(): unknown[] {
    return this.sent.filter((frame): frame is string => typeof frame === 'string').map((frame) => JSON.parse(frame));
  }

  // ---- the server's side ----

  open() {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.(new Event('open'));
  }

  message(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }

  error() {
    this.onerror?.(new Event('error'));
  }

  // The connection ends: clean with a close handshake, or unclean (a refused port, a dropped line).
  closed(options: { wasClean?: boolean; code?: number; reason?: string } = {}) {
    const { wasClean = false, reason = '' } = options;
    const code = options.code ?? (wasClean ? 1000 : 1006);
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.({ wasClean, code, reason } as CloseEvent);
  }
}
