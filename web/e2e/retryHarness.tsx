// The home page's own transcription pieces on the stand-in, for the page tests: the web path over the
// page's socket unit and the retry with its dialog, wired as the home page wires them, driven through
// window.__homeHarness. Served only by the tests' development server.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { useTranslation } from 'react-i18next';
import '../index.css';
import '../i18n';
import { tokenStore } from '../api/tokenStore';
import { DEFAULT_RETENTION_SETTINGS } from '../lib/retentionSettings';
import { useOverlay } from '../lib/overlay/useOverlay';
import { useTranscriptionSocket } from '../lib/ws/useTranscriptionSocket';
import { RetryDialog } from '../pages/home/RetryDialog';
import { saveFailedRecording } from '../pages/home/failedRecordings';
import { createRetryRunner, INITIAL_RETRY_DIALOG } from '../pages/home/retryTranscription';
import { createWebTranscriptionPath, type PendingAudioEntry } from '../pages/home/webTranscriptionPath';
import type { HomeResultDeps } from '../pages/home/webPathResult';

interface Harness {
  startRecording(): Promise<void>;
  endRecording(entry: PendingAudioEntry): Promise<void>;
  retry(id: string, audioFilePath: string): Promise<void>;
  // "processing true/false" and each overlay state, in order.
  log: string[];
}

const harness = { log: [] } as unknown as Harness;
(window as unknown as { __homeHarness: Harness }).__homeHarness = harness;

function Home({ token, userId }: { token: string; userId: string }) {
  const { t } = useTranslation('home');
  const overlay = useOverlay();
  const socket = useTranscriptionSocket({ token });
  const live = useRef(socket);
  live.current = socket;
  const [dialog, setDialog] = useState(INITIAL_RETRY_DIALOG);

  const { path, runner } = useMemo(() => {
    const deps: HomeResultDeps = {
      t,
      overlay: {
        sendRecordingState: (state, mode) => (harness.log.push(`state ${state}`), overlay.sendRecordingState(state, mode)),
        sendToast: (type, message, description) => overlay.sendToast(type, message, description),
      },
      getUserId: () => userId,
      getRetention: () => DEFAULT_RETENTION_SETTINGS,
      getMode: () => 'hold',
      isSyncEnabled: () => false,
      playErrorSound: () => {},
      setIsProcessing: (value) => void harness.log.push(`processing ${value}`),
      raiseRefresh: () => {},
      raiseStatsRefresh: () => {},
      syncStats: async () => ({ success: true }),
      saveToClipboardHistory: () => {},
    };
    return {
      path: createWebTranscriptionPath({
        ...deps,
        socket: {
          connectAndWait: () => live.current.connectAndWait(),
          sendConfig: (config) => live.current.sendConfig(config),
          sendAudioChunk: (bytes) => live.current.sendAudioChunk(bytes),
          stop: () => live.current.stop(),
          disconnect: () => live.current.disconnect(),
        },
        saveFailedRecording: (entry) => saveFailedRecording(entry, { userId, retention: DEFAULT_RETENTION_SETTINGS, raiseRefresh: () => {} }),
      }),
      runner: createRetryRunner({ ...deps, getAccessToken: () => token, setDialog }),
    };
  }, [t, overlay, token, userId]);

  useEffect(() => void path.handleResults(socket.transcriptions), [path, socket.transcriptions]);
  useEffect(() => {
    harness.startRecording = () => path.startRecording();
    harness.endRecording = (entry) => path.endRecording(entry);
    harness.retry = (id, audioFilePath) => runner.retry(id, audioFilePath);
  }, [path, runner]);

  return <RetryDialog state={dialog} onClose={runner.closeDialog} />;
}

const userId = new URLSearchParams(location.search).get('user') ?? 'user-1';
const token = (await tokenStore.getTokens())?.accessToken;
createRoot(document.getElementById('root')!).render(<Home token={token ?? ''} userId={userId} />);
