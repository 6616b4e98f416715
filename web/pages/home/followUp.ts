// What the home page adds to a dictation the native side finished: the paste hotkey's current entry
// at once, then in the background the community statistics, the service's copy, the training
// submission and, when the user keeps no text, the deletion of the text again.
import { syncTranscriptionToServer } from '../../api/transcriptions';

// The minimal form of the client for the immediate deletion of a text, loaded the first time it is
// needed (it builds on the shared client; the shared one never loads it).
const loadOnDemandTranscriptionsClient = () => import('../../api/transcriptionsOnDemand');
import type { Transcription } from '../../lib/db';
import { deleteTranscription } from '../../lib/db';
import type { AppContext } from '../../lib/desktopContract';
import { deletesTextImmediately, type RetentionSettings } from '../../lib/retentionSettings';
import { submitTrainingData } from '../../lib/training/submitTrainingData';
import { clipboardRecord, serverCopy, trainingSubmission, type TranscriptionCompletePayload } from './followUpRecords';

// The text leaves the history this long after its result when the user keeps no text.
export const IMMEDIATE_DELETION_DELAY_MS = 2000;

export interface FollowUpUnits {
  saveToClipboardHistory(record: Transcription): unknown;
  syncStats(): Promise<unknown>;
  isSyncEnabled: boolean;
  userId: string | null | undefined;
  retention: RetentionSettings;
  capturedContext?: AppContext | null;
  raiseRefreshCounter(): void;
  raiseStatsRefreshKey(): void;
  // The service's side of the steps; the real clients unless a test gives others.
  sendServerCopy?: typeof syncTranscriptionToServer;
  submitTraining?: typeof submitTrainingData;
  deleteLocal?: (userId: string, id: string) => Promise<unknown>;
  deleteOnService?: (id: string) => Promise<unknown>;
}

const deleteWithOnDemandClient = async (id: string) =>
  (await loadOnDemandTranscriptionsClient()).getTranscriptionsClient().deleteTranscription(id);

const ignore = () => undefined;

export function runFollowUp(payload: TranscriptionCompletePayload, units: FollowUpUnits): void {
  const {
    userId,
    sendServerCopy = syncTranscriptionToServer,
    submitTraining = submitTrainingData,
    deleteLocal = deleteTranscription,
    deleteOnService = deleteWithOnDemandClient,
  } = units;
  units.saveToClipboardHistory(clipboardRecord(payload, userId));

  void units
    .syncStats()
    .then(
      (answer) => console.log('[Community] Stats synced after dictation:', answer),
      (failure) => console.log('[Community] Stats sync failed after dictation:', failure),
    )
    .finally(() => units.raiseStatsRefreshKey());

  // No copy leaves the device when the user keeps no text: the deletion below would only chase it.
  if (units.isSyncEnabled && units.retention.text_retention !== '0')
    void sendServerCopy(serverCopy(payload, units.capturedContext)).catch(ignore);

  void Promise.resolve()
    .then(() => submitTraining(...trainingSubmission(payload)))
    .catch(ignore);

  if (deletesTextImmediately(units.retention, userId)) {
    const owner = userId as string;
    setTimeout(() => {
      void (async () => {
        try {
          await deleteLocal(owner, payload.id);
        } catch (failure) {
          console.error('[Retention] Failed to delete text immediately:', failure);
          return;
        }
        // A copy another path may have sent goes as well.
        await deleteOnService(payload.id).catch(ignore);
        console.log(`[Retention] Text deleted immediately (local + server): ${payload.id}`);
        units.raiseRefreshCounter();
      })();
    }, IMMEDIATE_DELETION_DELAY_MS);
  }
}
