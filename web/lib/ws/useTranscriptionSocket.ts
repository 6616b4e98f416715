// The transcription socket as a page holds it: one session per access token and base address, the
// server's messages turned into page state, and `connectAndWait` for callers that send a recording.
import { useCallback, useEffect, useRef, useState } from 'react';
import { WS_BASE_URL } from '../../api/client';
import type { ConnectionState, SocketClock, SocketConstructor } from './ReconnectingWebSocket';
import { TranscriptionSocket, type TranscriptionConfig, type TranscriptionMessage } from './TranscriptionSocket';

export interface TranscriptionEntry {
  text: string;
  rawText?: string;
  isFinal: boolean;
  language?: string;
  duration?: number;
  enhanced?: boolean;
  // Arrival, in milliseconds since the Unix epoch.
  timestamp: number;
}

export interface UseTranscriptionSocketOptions {
  baseUrl?: string;
  config?: TranscriptionConfig;
  autoConnect?: boolean;
  token?: string | null;
  // Test seams: the socket class and the reconnection timers.
  WebSocketImpl?: SocketConstructor;
  clock?: SocketClock;
}

export interface TranscriptionSocketState {
  connectionState: ConnectionState;
  currentText: string;
  transcriptions: TranscriptionEntry[];
  lastError: string | null;
  status: string;
  isConnected: boolean;
  connect(): void;
  connectAndWait(): Promise<boolean>;
  disconnect(): void;
  sendAudioChunk(bytes: ArrayBufferLike | ArrayBufferView): boolean;
  sendAudioBase64(text: string): boolean;
  sendConfig(config: TranscriptionConfig): boolean;
  stop(): boolean;
  process(): boolean;
  reset(): boolean;
  clearTranscriptions(): void;
}

// `connectAndWait` looks every 50 ms and gives up at the check that completes 5 s of waiting.
const CONNECT_CHECK_MS = 50;
const CONNECT_CHECKS = 100;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// True once the socket is connected, connecting it first; false when 5 s pass without that.
export async function connectSocketAndWait(socket: Pick<TranscriptionSocket, 'isConnected' | 'connect'>): Promise<boolean> {
  if (socket.isConnected()) return true;
  socket.connect();
  for (let check = 0; check < CONNECT_CHECKS; check++) {
    await pause(CONNECT_CHECK_MS);
    if (socket.isConnected()) return true;
  }
  return false;
}

export function useTranscriptionSocket(options: UseTranscriptionSocketOptions = {}): TranscriptionSocketState {
  const { baseUrl = WS_BASE_URL, token = null } = options;
  const [connectionState, setConnectionState] = useState<ConnectionState>('disconnected');
  const [currentText, setCurrentText] = useState('');
  const [transcriptions, setTranscriptions] = useState<TranscriptionEntry[]>([]);
  const [lastError, setLastError] = useState<string | null>(null);
  const [status, setStatus] = useState('');
  const session = useRef<TranscriptionSocket | null>(null);
  // Read when a session is made: a change of these alone (the configuration, say) makes no new session.
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    if (!token) return;
    const { config, WebSocketImpl, clock, autoConnect = false } = latest.current;
    const socket: TranscriptionSocket = new TranscriptionSocket({
      token,
      baseUrl,
      config,
      WebSocketImpl,
      clock,
      handlers: {
        onTranscription: (message: TranscriptionMessage) => {
          if (session.current !== socket) return;
          const text = typeof message.text === 'string' ? message.text : '';
          setCurrentText(text);
          setLastError(null);
          if (message.is_final === true && text.trim() !== '') {
            const entry: TranscriptionEntry = {
              text,
              rawText: message.raw_text,
              isFinal: true,
              language: message.language,
              duration: message.duration,
              enhanced: message.enhanced,
              timestamp: Date.now(),
            };
            // A new list each time, so a page sees a result arrive by comparing lists.
            setTranscriptions((list) => [...list, entry]);
          }
        },
        onStatus: (message) => {
          if (session.current !== socket) return;
          setStatus(message.message);
          if (message.message === 'stopped') setCurrentText('');
        },
        onError: (message) => {
          if (session.current !== socket) return;
          setLastError(message.message);
        },
        onConnectionChange: (state) => {
          if (session.current !== socket) return;
          setConnectionState(state);
          if (state === 'disconnected') setStatus('');
        },
      },
    });
    session.current = socket;
    if (autoConnect) socket.connect();
    return () => {
      // Disconnected while still current, so the page's state follows the close.
      socket.disconnect();
      if (session.current === socket) session.current = null;
    };
  }, [token, baseUrl]);

  const connect = useCallback(() => session.current?.connect(), []);
  const disconnect = useCallback(() => session.current?.disconnect(), []);

  const connectAndWait = useCallback(async () => {
    const socket = session.current;
    return socket ? connectSocketAndWait(socket) : false;
  }, []);

  const sendAudioChunk = useCallback(
    (bytes: ArrayBufferLike | ArrayBufferView) => session.current?.sendAudioChunk(bytes) ?? false,
    [],
  );
  const sendAudioBase64 = useCallback((text: string) => session.current?.sendAudioBase64(text) ?? false, []);
  const sendConfig = useCallback((config: TranscriptionConfig) => session.current?.sendConfig(config) ?? false, []);
  const stop = useCallback(() => session.current?.stop() ?? false, []);
  const process = useCallback(() => session.current?.process() ?? false, []);
  const reset = useCallback(() => {
    setCurrentText('');
    setLastError(null);
    return session.current?.reset() ?? false;
  }, []);
  const clearTranscriptions = useCallback(() => {
    setTranscriptions([]);
    setCurrentText('');
    setLastError(null);
  }, []);

  return {
    connectionState,
    currentText,
    transcriptions,
    lastError,
    status,
    isConnected: connectionState === 'connected',
    connect,
    connectAndWait,
    disconnect,
    sendAudioChunk,
    sendAudioBase64,
    sendConfig,
    stop,
    process,
    reset,
    clearTranscriptions,
  };
}
