// The sync socket: the service announces changes made on the user's other devices, and the owner's
// callbacks fetch them. The socket is open while `enabled` is true, answers the service's ping, and
// opens again after every loss with a doubling wait (at most 30 s, without a limit on the attempts),
// except after close code 4003 or a close its owner asked for. The token is read at each opening;
// the address, which carries it, only ever reaches a log redacted.
import { useCallback, useEffect, useRef, useState } from 'react';
import { WS_BASE_URL } from '../../api/client';
import type { SocketConstructor, SocketLike } from '../ws/ReconnectingWebSocket';
import { redactSocketUrl } from '../ws/redactSocketUrl';

export type SyncSocketState = 'disconnected' | 'connecting' | 'connected' | 'error';

export interface SyncSocketCallbacks {
  onTranscriptionCreated?: (id: string) => void;
  onTranscriptionUpdated?: (id: string) => void;
  onTranscriptionDeleted?: (id: string) => void;
  onNoteCreated?: (id: string) => void;
  onNoteUpdated?: (id: string) => void;
  onNoteDeleted?: (id: string) => void;
  onNotificationCountChanged?: (payload: { unread_count: number }) => void;
}

export interface UseSyncWebSocketOptions extends SyncSocketCallbacks {
  enabled?: boolean;
  getAccessToken?: () => Promise<string | null | undefined>;
  // Test seams: the service's socket base address and the socket class.
  baseUrl?: string;
  WebSocketImpl?: SocketConstructor;
}

export interface SyncWebSocketState {
  connectionState: SyncSocketState;
  deviceCount: number;
  reconnect(): void;
  disconnect(): void;
}

export const SYNC_SOCKET_PATH = '/ws/sync';
export const NO_RECONNECT_CODE = 4003;
export const MANUAL_DISCONNECT_CODE = 1000;
export const MANUAL_DISCONNECT_REASON = 'Manual disconnect';
const FIRST_WAIT_MS = 1000;
const LONGEST_WAIT_MS = 30_000;
const OPEN = 1;

// The wait before reconnect attempt `attempts` + 1.
export const reconnectWait = (attempts: number) => Math.min(FIRST_WAIT_MS * 2 ** attempts, LONGEST_WAIT_MS);

type IdAnnouncement = { callback: keyof SyncSocketCallbacks; log: string };
const ID_ANNOUNCEMENTS: Record<string, IdAnnouncement> = {
  transcription_created: { callback: 'onTranscriptionCreated', log: 'Transcription created' },
  transcription_updated: { callback: 'onTranscriptionUpdated', log: 'Transcription updated' },
  transcription_deleted: { callback: 'onTranscriptionDeleted', log: 'Transcription deleted' },
  note_created: { callback: 'onNoteCreated', log: 'Note created' },
  note_updated: { callback: 'onNoteUpdated', log: 'Note updated' },
  note_deleted: { callback: 'onNoteDeleted', log: 'Note deleted' },
};

// A failing callback is the owner's affair; the socket goes on.
function callSafely(run: () => unknown) {
  try {
    const result = run();
    if (result instanceof Promise) result.catch((error) => console.log('[SyncWebSocket] Callback failed:', error));
  } catch (error) {
    console.log('[SyncWebSocket] Callback failed:', error);
  }
}

export function useSyncWebSocket(options: UseSyncWebSocketOptions = {}): SyncWebSocketState {
  const { enabled = true } = options;
  const [connectionState, setConnectionState] = useState<SyncSocketState>('disconnected');
  const [deviceCount, setDeviceCount] = useState(0);
  // The newest options, so that frames always reach the callbacks of the latest render.
  const latest = useRef(options);
  latest.current = options;
  const socket = useRef<SocketLike | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const attempts = useRef(0);
  const manualClose = useRef(false);
  const alive = useRef(true);

  const setState = useCallback((state: SyncSocketState) => {
    if (alive.current) setConnectionState(state);
  }, []);
  const setDevices = useCallback((count: number) => {
    if (alive.current) setDeviceCount(count);
  }, []);

  const handleFrame = useCallback((ws: SocketLike, data: unknown) => {
    let message: { type?: unknown; id?: unknown; device_count?: unknown; unread_count?: unknown };
    try {
      message = JSON.parse(String(data));
    } catch (error) {
      console.log('[SyncWebSocket] Failed to parse message:', error);
      return;
    }
    if (!message || typeof message !== 'object') return;
    const callbacks = latest.current;
    const type = String(message.type);
    const announcement = ID_ANNOUNCEMENTS[type];
    if (announcement) {
      const callback = callbacks[announcement.callback] as ((id: string) => void) | undefined;
      const id = typeof message.id === 'string' ? message.id : undefined;
      if (!id || !callback) return;
      console.log(`[SyncWebSocket] ${announcement.log}: ${id}`);
      callSafely(() => callback(id));
      return;
    }
    switch (type) {
      case 'connected': {
        const count = typeof message.device_count === 'number' && message.device_count > 0 ? message.device_count : 1;
        setDevices(count);
        console.log(`[SyncWebSocket] Connected with ${count} device(s)`);
        break;
      }
      case 'notification_count_changed': {
        const callback = callbacks.onNotificationCountChanged;
        if (!callback) break;
        const unread = typeof message.unread_count === 'number' ? message.unread_count : 0;
        console.log(`[SyncWebSocket] Notification count changed: ${unread}`);
        callSafely(() => callback({ unread_count: unread }));
        break;
      }
      case 'ping':
        if (ws.readyState === OPEN) {
          try {
            ws.send(JSON.stringify({ type: 'pong' }));
          } catch (error) {
            console.log('[SyncWebSocket] Error:', error);
          }
        }
        break;
      default:
        break;
    }
  }, [setDevices]);

  const open = useCallback(async () => {
    if (socket.current || manualClose.current) return;
    setState('connecting');
    let ws: SocketLike;
    try {
      const token = await latest.current.getAccessToken?.();
      // A disconnect, or another opening, while the token was being read.
      if (manualClose.current || socket.current) return;
      if (!token) {
        console.warn('[SyncWebSocket] No access token available');
        setState('error');
        return;
      }
      const base = latest.current.baseUrl ?? WS_BASE_URL;
      const url = `${base}${SYNC_SOCKET_PATH}?token=${encodeURIComponent(token)}`;
      const Impl = latest.current.WebSocketImpl ?? (WebSocket as unknown as SocketConstructor);
      ws = new Impl(url);
      console.log('[SyncWebSocket] Connecting to', redactSocketUrl(url));
    } catch (error) {
      // The browser's error names the address; only its class and message of our own reach the log.
      console.log('[SyncWebSocket] Connection failed:', error instanceof Error ? error.name : 'error');
      setState('error');
      return;
    }
    socket.current = ws;
    // Every handler first checks that this is still the socket in use: a socket that was closed and
    // forgotten reports nothing any more.
    const current = () => socket.current === ws;
    ws.onopen = () => {
      if (!current()) return;
      console.log('[SyncWebSocket] Connected');
      attempts.current = 0;
      setState('connected');
    };
    ws.onmessage = (event) => {
      if (current()) handleFrame(ws, event.data);
    };
    ws.onerror = () => {
      if (!current()) return;
      console.log('[SyncWebSocket] Error:', 'socket error');
      setState('error');
    };
    ws.onclose = (event) => {
      if (!current()) return;
      console.log(`[SyncWebSocket] Closed (code: ${event.code}, reason: ${event.reason})`);
      socket.current = null;
      setState('disconnected');
      setDevices(0);
      if (manualClose.current || event.code === NO_RECONNECT_CODE || !alive.current) return;
      const wait = reconnectWait(attempts.current);
      console.log(`[SyncWebSocket] Reconnecting in ${wait}ms...`);
      attempts.current += 1;
      timer.current = setTimeout(() => {
        timer.current = null;
        void openRef.current();
      }, wait);
    };
  }, [handleFrame, setDevices, setState]);
  const openRef = useRef(open);
  openRef.current = open;

  const disconnect = useCallback(() => {
    manualClose.current = true;
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const ws = socket.current;
    socket.current = null;
    if (ws) {
      try {
        ws.close(MANUAL_DISCONNECT_CODE, MANUAL_DISCONNECT_REASON);
      } catch {
        // Already closed.
      }
    }
    setState('disconnected');
    setDevices(0);
  }, [setDevices, setState]);

  const reconnect = useCallback(() => {
    disconnect();
    manualClose.current = false;
    attempts.current = 0;
    void openRef.current();
  }, [disconnect]);

  useEffect(() => {
    alive.current = true;
    if (!enabled) {
      disconnect();
      return;
    }
    manualClose.current = false;
    void openRef.current();
    return () => disconnect();
  }, [enabled, disconnect]);

  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  return { connectionState, deviceCount, reconnect, disconnect };
}
