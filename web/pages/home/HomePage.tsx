// The page at "/": the welcome header with the statistics strip, pending team invitations and the
// history, and, while it is shown, the home page's part in every dictation.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { followSoundEffectsSetting } from '../../lib/audio/feedback';
import { invoke, subscribe, writeText } from '../../lib/bridge';
import { useClipboardHistory } from '../../lib/clipboard/useClipboardHistory';
import { buildSyncSocketCallbacks, createRefreshScheduler } from '../../lib/sync/syncSocketCallbacks';
import { DEFAULT_RETENTION_SETTINGS, loadRetentionSettings, type RetentionSettings } from '../../lib/retentionSettings';
import { useAuth } from '../../providers/AuthProvider';
import { useCommunity } from '../../providers/CommunityProvider';
import { useNotifications } from '../../providers/NotificationProvider';
import { useTeam } from '../../providers/TeamProvider';
import { runFollowUp, type FollowUpUnits } from './followUp';
import { HomeHistory } from './HomeHistoryPanel';
import { homeSyncUnits, type HomeSyncUnits } from './homeSync';
import { storedVisibilityConfig } from './homeStartSteps';
import { InvitationBanner } from './InvitationBanner';
import { downloadHistoryAudio } from './failedRecordings';
import { RetryDialog } from './RetryDialog';
import { createRetryRunner, INITIAL_RETRY_DIALOG, type RetryRunner } from './retryTranscription';
import { StatsBar } from './StatsBar';
import { useDictationController, type SaveFailedRecording } from './useDictationController';
import type { CreateWebTranscriptionPath } from './webTranscriptionPathSeam';

export interface HomePageProps {
  sync?: HomeSyncUnits;
  createWebPath?: CreateWebTranscriptionPath;
  saveFailedRecording?: SaveFailedRecording;
  // The service's side of the follow-up, for tests.
  followUpClients?: Pick<FollowUpUnits, 'sendServerCopy' | 'submitTraining' | 'deleteLocal' | 'deleteOnService'>;
}

const ignore = () => undefined;

export function HomePage({ sync = homeSyncUnits, createWebPath, saveFailedRecording, followUpClients }: HomePageProps) {
  const { t } = useTranslation(['home', 'teams']);
  const { user, accessToken } = useAuth();
  const userId = user?.id ?? null;
  const { pendingInvitations, acceptInvitation, declineInvitation, refreshTeamStatus } = useTeam();
  const { updateUnreadCountFromPush } = useNotifications();
  const { syncStats } = useCommunity();
  const clipboard = useClipboardHistory();

  const [refreshCounter, setRefreshCounter] = useState(0);
  const [statsRefreshKey, setStatsRefreshKey] = useState(0);
  const raiseRefreshCounter = useCallback(() => setRefreshCounter((n) => n + 1), []);
  const raiseStatsRefreshKey = useCallback(() => setStatsRefreshKey((n) => n + 1), []);

  // Read again whenever the signed-in user changes; a failed read keeps what was held.
  const retention = useRef<RetentionSettings>({ ...DEFAULT_RETENTION_SETTINGS });
  useEffect(() => {
    let current = true;
    void loadRetentionSettings(userId, retention.current).then((settings) => {
      if (current) retention.current = settings;
    });
    return () => {
      current = false;
    };
  }, [userId]);

  // The token as it is when asked: the sync socket reads it at each opening.
  const tokenNow = useRef(accessToken);
  tokenNow.current = accessToken;
  const getAccessToken = useCallback(async () => tokenNow.current, []);
  const transcriptionSync = sync.useTranscriptionSync({ autoSync: true, userId, getAccessToken });
  const notesSync = sync.useNotesSync({ autoSync: true, userId });

  const syncNow = useRef(false);
  syncNow.current = transcriptionSync.isSyncEnabled;
  const syncStatsNow = useRef(syncStats);
  syncStatsNow.current = syncStats;
  const clipboardSaveNow = useRef(clipboard.save);
  clipboardSaveNow.current = clipboard.save;

  const controller = useDictationController({
    raiseRefreshCounter,
    raiseStatsRefreshKey,
    createWebPath,
    saveFailedRecording,
    page: {
      getRetention: () => retention.current,
      isSyncEnabled: () => syncNow.current,
      syncStats: () => syncStatsNow.current(),
      saveToClipboardHistory: (record) => clipboardSaveNow.current(record),
    },
    followUp: (payload, capturedContext) =>
      runFollowUp(payload, {
        ...followUpClients,
        saveToClipboardHistory: clipboard.save,
        syncStats,
        isSyncEnabled: transcriptionSync.isSyncEnabled,
        userId,
        retention: retention.current,
        capturedContext,
        raiseRefreshCounter,
        raiseStatsRefreshKey,
      }),
  });
  const { ready, overlay } = controller;

  // Retry and Download from the history's entries.
  const [retryDialog, setRetryDialog] = useState(INITIAL_RETRY_DIALOG);
  const [retryRunner] = useState<RetryRunner>(() =>
    createRetryRunner({ ...controller.resultDeps, getAccessToken: () => tokenNow.current, setDialog: setRetryDialog }),
  );
  const onRetry = useCallback((id: string, audioFilePath: string) => void retryRunner.retry(id, audioFilePath), [retryRunner]);
  const onDownloadAudio = useCallback(
    (id: string, audioFilePath: string) =>
      void downloadHistoryAudio(id, audioFilePath, {
        userId: controller.resultDeps.getUserId(),
        t: controller.resultDeps.t,
        sendToast: controller.resultDeps.overlay.sendToast,
      }),
    [controller.resultDeps],
  );

  // A burst of sync pushes renews the history list once, 500 ms after the last.
  const historyRefresh = useMemo(() => createRefreshScheduler(raiseRefreshCounter), [raiseRefreshCounter]);
  useEffect(() => () => historyRefresh.cancel(), [historyRefresh]);
  sync.useSyncWebSocket({
    ...buildSyncSocketCallbacks({
      userId,
      pullTranscription: transcriptionSync.pullTranscription,
      pullNote: notesSync.pullNote,
      scheduleHistoryRefresh: historyRefresh.schedule,
      updateUnreadCountFromPush,
    }),
    enabled: transcriptionSync.isSyncEnabled && ready,
    getAccessToken,
  });

  // Start steps: the sound switch follows other windows' changes; the visibility flags once.
  useEffect(() => followSoundEffectsSetting(window), []);
  useEffect(() => {
    const config = storedVisibilityConfig(window.localStorage);
    if (config) invoke('app_apply_visibility_config', { config }).catch(ignore);
  }, []);

  // The sign-in state to the overlay: now, on every change, and whenever the overlay page loads.
  const readyNow = useRef(ready);
  readyNow.current = ready;
  useEffect(() => {
    overlay.sendAuthStatus(ready).catch(ignore);
  }, [overlay, ready]);
  useEffect(() => subscribe('overlay:ready', () => void overlay.sendAuthStatus(readyNow.current).catch(ignore)), [overlay]);

  // A record the sync socket's pull stored joins that push's scheduled renewal; any other update
  // renews the list at once.
  useEffect(
    () =>
      subscribe('transcriptions:updated', (payload) => {
        if (payload && typeof payload === 'object' && 'id' in payload) historyRefresh.schedule();
        else raiseRefreshCounter();
      }),
    [raiseRefreshCounter, historyRefresh],
  );

  const onCopy = useCallback((text: string) => void writeText(text).catch(ignore), []);
  const accept = (token: string) =>
    void acceptInvitation(token)
      .then(() => refreshTeamStatus())
      .catch(ignore);
  const decline = (token: string) => void declineInvitation(token).catch(ignore);

  const historyKey = `${controller.socket.transcriptions.length}-${refreshCounter}`;
  return (
    <div className="flex h-full flex-col gap-6 overflow-y-auto" data-page="HomePage">
      <header className="flex flex-col gap-4 sm:flex-row sm:items-center sm:justify-between" data-home-header>
        <div>
          <h1 className="text-2xl font-semibold">{t('welcome.title')}</h1>
          <p className="text-muted-foreground">{t('welcome.subtitle')}</p>
        </div>
        {/* Renewed with the history too, so a result that lands shows in the figures at once; it
            wraps rather than run past a narrow window's edge. */}
        <StatsBar className="min-w-0" refreshKey={`${statsRefreshKey}-${historyKey}`} />
      </header>
      {pendingInvitations.length > 0 ? (
        <InvitationBanner invitations={pendingInvitations} onAccept={accept} onDecline={decline} />
      ) : null}
      <section className="flex min-h-[18.75rem] flex-1 flex-col rounded-xl bg-card shadow-sm" data-history-panel>
        <HomeHistory historyKey={historyKey} onCopy={onCopy} onRetry={onRetry} onDownloadAudio={onDownloadAudio} />
      </section>
      <RetryDialog state={retryDialog} onClose={retryRunner.closeDialog} />
    </div>
  );
}
