// The socket clients in the browser with its own WebSocket, for the page tests: a test drives them
// through window.__socketHarness. Served only by the tests' development server.
import { createRoot } from 'react-dom/client';
import { ReconnectingWebSocket, type ConnectionState, type SocketClock } from '../lib/ws/ReconnectingWebSocket';
import { TranscriptionSocket } from '../lib/ws/TranscriptionSocket';
import { useTranscriptionSocket, type TranscriptionSocketState, type UseTranscriptionSocketOptions } from '../lib/ws/useTranscriptionSocket';

interface Harness {
  // Every state change of the sockets made here, with the page's clock (ms) at the change.
  states: { state: ConnectionState; at: number }[];
  // The reconnection delays asked of the clock, in ms, before any speed-up.
  delays: number[];
  // The clock the sockets use: real timers, each delay divided by `speedUp`.
  clock(speedUp: number): SocketClock;
  ReconnectingWebSocket: typeof ReconnectingWebSocket;
  TranscriptionSocket: typeof TranscriptionSocket;
  // Mounts a component holding useTranscriptionSocket; the latest state is in `hook`.
  mountHook(options: UseTranscriptionSocketOptions): void;
  hook?: TranscriptionSocketState;
}

const harness: Harness = {
  states: [],
  delays: [],
  clock: (speedUp) => ({
    setTimeout: (callback, ms) => {
      harness.delays.push(ms);
      return setTimeout(callback, ms / speedUp);
    },
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  }),
  ReconnectingWebSocket,
  TranscriptionSocket,
  mountHook(options) {
    function Holder() {
      harness.hook = useTranscriptionSocket(options);
      return <p data-testid="state">{harness.hook.connectionState}</p>;
    }
    createRoot(document.getElementById('root')!).render(<Holder />);
  },
};

(window as unknown as { __socketHarness: Harness }).__socketHarness = harness;
