// The web interface's own client of the service's streaming transcription socket: one connection per
// access token, the configuration sent first on every open, and the three server messages handed to
// their handlers. The token travels only in the address's query; no authentication message is sent.
import { WS_BASE_URL } from '../../api/client';
import {
  ReconnectingWebSocket,
  type ConnectionState,
  type SocketClock,
  type SocketConstructor,
} from './ReconnectingWebSocket';

export interface TranscriptionMessage {
  type: 'transcription';
  text: string;
  raw_text?: string;
  is_final: boolean;
  language?: string;
  duration?: number;
  enhanced?: boolean;
}

export interface StatusMessage {
  type: 'status';
  message: string;
}

export interface ErrorMessage {
  type: 'error';
  message: string;
  code?: string;
}

export type ServerMessage = TranscriptionMessage | StatusMessage | ErrorMessage;

export interface TranscriptionSocketHandlers {
  onTranscription?: (message: TranscriptionMessage) => void;
  onStatus?: (message: StatusMessage) => void;
  onError?: (message: ErrorMessage) => void;
  onConnectionChange?: (state: ConnectionState) => void;
}

export type TranscriptionConfig = Record<string, unknown>;

export interface TranscriptionSocketOptions {
  token?: string | null;
  // Without a trailing "/"; the service's WebSocket base URL unless given.
  baseUrl?: string;
  // Laid over sample_rate 16000, channels 1, enhance true.
  config?: TranscriptionConfig;
  handlers?: TranscriptionSocketHandlers;
  WebSocketImpl?: SocketConstructor;
  clock?: SocketClock;
}

const DEFAULT_CONFIG: TranscriptionConfig = { sample_rate: 16000, channels: 1, enhance: true };

// "{base}/ws/transcribe", with "?token=" and the URL-encoded token when there is one.
export function transcriptionSocketUrl(baseUrl: string, token?: string | null): string {
  const base = baseUrl.endsWith('/') ? baseUrl.slice(0, -1) : baseUrl;
  return `${base}/ws/transcribe${token ? `?token=${encodeURIComponent(token)}` : ''}`;
}

// One configuration frame: "command" first, then the record's keys in their order. A "command" key of
// the record cannot turn the frame into another command.
function configFrame(config: TranscriptionConfig) {
  const { command: _command, ...keys } = config;
  return { command: 'config', ...keys };
}

function base64ToBytes(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export class TranscriptionSocket {
  private readonly client: ReconnectingWebSocket;
  private readonly config: TranscriptionConfig;
  readonly url: string;

  constructor(private readonly options: TranscriptionSocketOptions = {}) {
    this.config = { ...DEFAULT_CONFIG, ...options.config };
    this.url = transcriptionSocketUrl(options.baseUrl ?? WS_BASE_URL, options.token);
    this.client = new ReconnectingWebSocket({
      url: this.url,
      reconnectAttempts: 5,
      reconnectDelay: 1000,
      WebSocketImpl: options.WebSocketImpl,
      clock: options.clock,
      // The wrapper is "connected" before this runs, so the configuration precedes anything a
      // caller sends once it sees the connection.
      onOpen: () => this.client.sendJSON(configFrame(this.config)),
      onMessage: (event) => this.handleMessage(event),
      onStateChange: (state) => this.guard(() => this.options.handlers?.onConnectionChange?.(state)),
    });
  }

  connect() {
    this.client.connect();
  }

  disconnect() {
    this.client.disconnect();
  }

  getState(): ConnectionState {
    return this.client.getState();
  }

  isConnected(): boolean {
    return this.client.isConnected();
  }

  sendConfig(config: TranscriptionConfig): boolean {
    return this.client.sendJSON(configFrame(config));
  }

  sendAudioChunk(bytes: ArrayBufferLike | ArrayBufferView): boolean {
    return this.client.send(bytes);
  }

  sendAudioBase64(text: string): boolean {
    const bytes = base64ToBytes(text);
    return bytes !== null && this.client.send(bytes);
  }

  stop(): boolean {
    return this.client.sendJSON({ command: 'stop' });
  }

  reset(): boolean {
    return this.client.sendJSON({ command: 'reset' });
  }

  process(): boolean {
    return this.client.sendJSON({ command: 'process' });
  }

  requestStatus(): boolean {
    return this.client.sendJSON({ command: 'status' });
  }

  private handleMessage(event: MessageEvent) {
    if (typeof event.data !== 'string') return;
    let message: unknown;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    const handlers = this.options.handlers ?? {};
    switch ((message as { type?: unknown }).type) {
      case 'transcription':
        this.guard(() => handlers.onTranscription?.(message as TranscriptionMessage));
        break;
      case 'status':
        this.guard(() => handlers.onStatus?.(message as StatusMessage));
        break;
      case 'error':
        this.guard(() => handlers.onError?.(message as ErrorMessage));
        break;
    }
  }

  // A handler's exception must not reach the socket's event dispatch.
  private guard(run: () => void) {
    try {
      run();
    } catch {
      // Swallowed by design: one bad handler must not stop the stream.
    }
  }
}
