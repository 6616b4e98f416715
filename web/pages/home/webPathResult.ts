// What the home page does with a transcription it got from its own socket once the record is stored (or
// could not be): statistics, the recording's upload, the service's copy, the paste hotkey's entry, the
// typing into the focused application and the overlay's "done". The dictation's web path and the retry of a history
// record share it; only the dictation owns `isProcessing` and a recording to upload.
import type { TFunction } from 'i18next';
import { syncTranscriptionToServer } from '../../api/transcriptions';
import { uploadTranscriptionAudio } from '../../api/storage';
import { invoke } from '../../lib/bridge';
import { deleteTranscription, setAudioExpiration } from '../../lib/db';
import type { Transcription } from '../../lib/desktopContract';
import type { OverlayState, OverlayToastType, RecordingMode } from '../../lib/overlayContract';
import { audioRetentionDays, isAudioPrivacyMode, type RetentionSettings } from '../../lib/retentionSettings';
import { toastTexts, type DictationToast } from './dictationToasts';

// A recording the controller kept in memory, as it hands it over (float samples from -1 to 1).
export interface PendingAudioEntry {
  audioData: ArrayLike<number>;
  durationMs: number;
  sampleRate: number;
}

// The home page's pieces that the result handling reads or drives. Getters, because the values change
// while a handling waits.
export interface HomeResultDeps {
  t: TFunction;
  overlay: {
    sendRecordingState(state: OverlayState, mode: RecordingMode): unknown;
    sendToast(type: OverlayToastType, message: string, description?: string): unknown;
  };
  getUserId(): string | null | undefined;
  getRetention(): RetentionSettings;
  getMode(): RecordingMode;
  isSyncEnabled(): boolean;
  playErrorSound(): void;
  setIsProcessing(value: boolean): void;
  raiseRefresh(): void;
  raiseStatsRefresh(): void;
  syncStats(): Promise<unknown>;
  saveToClipboardHistory(record: Transcription): unknown;
}

export const STATS_PAUSE_MS = 100;
export const PERMISSION_PAUSE_MS = 500;
export const DONE_TO_HIDDEN_MS = 200;
export const TEXT_DELETION_MS = 2000;
export const REFRESH_AFTER_UPLOAD_MS = 500;

export const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const PERMISSION_TOAST: DictationToast = {
  type: 'warning',
  title: { key: 'permissions.accessibilityRequired' },
  description: { key: 'permissions.grantAccess' },
};

export const CLIPBOARD_TOAST: DictationToast = {
  type: 'info',
  title: { key: 'clipboard.savedTitle' },
  description: { key: 'clipboard.pasteHint' },
};

// An overlay send whose failure changes nothing; sent at once, so the overlay sees the page's order.
function quietly(send: () => unknown) {
  try {
    const sent = send();
    if (sent instanceof Promise) sent.catch(() => {});
  } catch {
    // The overlay is only told; the handling goes on without it.
  }
}

export function sendDictationToast(deps: Pick<HomeResultDeps, 't' | 'overlay'>, toast: DictationToast) {
  const texts = toastTexts(deps.t, toast);
  quietly(() => deps.overlay.sendToast(texts.type, texts.title, texts.description));
}

export function sendState(deps: Pick<HomeResultDeps, 'overlay' | 'getMode'>, state: OverlayState) {
  quietly(() => deps.overlay.sendRecordingState(state, deps.getMode()));
}

interface PermissionStatus {
  accessibility_granted: boolean;
  microphone_granted: boolean;
}

interface KeyboardResult {
  success: boolean;
  chars_inserted?: number;
  error?: string | null;
}

export interface FinishOptions {
  // The dictation's own result: it clears `isProcessing` at its end. A retry leaves that to the
  // dictation that may be running beside it.
  dictation: boolean;
  // The recording the result belongs to, uploaded for the new record.
  upload?: PendingAudioEntry;
  // The record could not be written: the text is still delivered, but nothing that needs the local
  // row follows (statistics, upload, the service's copy, the retention deletion).
  unsaved?: boolean;
}

// The end of a handling that cannot go on: error sound, "hidden", and the dictation released.
export function endFailed(deps: HomeResultDeps, options: Pick<FinishOptions, 'dictation'>) {
  deps.playErrorSound();
  sendState(deps, 'hidden');
  if (options.dictation) deps.setIsProcessing(false);
}

function syncCopy(record: Transcription, extra: Record<string, unknown>) {
  return syncTranscriptionToServer({
    id: record.id,
    raw_text: record.raw_text,
    formatted_text: record.formatted_text,
    timestamp: record.timestamp,
    duration_seconds: record.duration_seconds,
    ...extra,
    source: 'desktop',
  });
}

// Upload, expiry, a later history refresh and the service's copy with the audio's place; a failure
// stops the chain and is only logged.
async function uploadInBackground(deps: HomeResultDeps, record: Transcription, entry: PendingAudioEntry, userId: string) {
  const retention = deps.getRetention();
  const sendCopy = deps.isSyncEnabled() && retention.text_retention !== '0';
  try {
    const uploaded = await uploadTranscriptionAudio(entry.audioData, record.id, {
      userId,
      audioDurationMs: entry.durationMs,
      sampleRate: entry.sampleRate,
      privacyMode: isAudioPrivacyMode(retention),
    });
    await setAudioExpiration(userId, record.id, uploaded.audioFilePath, uploaded.audioSizeBytes, audioRetentionDays(retention.audio_retention));
    setTimeout(() => deps.raiseRefresh(), REFRESH_AFTER_UPLOAD_MS);
    if (sendCopy)
      await syncCopy(record, { audio_file_path: uploaded.audioFilePath, audio_size_bytes: uploaded.audioSizeBytes });
  } catch (error) {
    console.warn('[Web Transcription] Audio upload failed:', error);
  }
}

// Everything after the stored record (or, with `unsaved`, after a save that failed: the text still
// reaches the user). Resolves when the handling has ended; never rejects.
export async function finishStoredResult(deps: HomeResultDeps, record: Transcription, options: FinishOptions): Promise<void> {
  const userId = record.user_id;
  const stored = !options.unsaved;
  try {
    const retention = deps.getRetention();
    // A user who keeps no text gets no copy at the service either.
    const keepsText = retention.text_retention !== '0';
    if (stored) {
      await pause(STATS_PAUSE_MS);
      deps.raiseStatsRefresh();
      console.log('[Web Transcription] Community stats:', await deps.syncStats());

      if (options.upload) void uploadInBackground(deps, record, options.upload, userId);
      else if (deps.isSyncEnabled() && keepsText) void syncCopy(record, { app_context: record.app_context ?? null });
    }

    // The paste hotkey's entry lives in memory: it holds the text whether or not the row was written.
    deps.saveToClipboardHistory(record);
    await invoke('restore_focus_smart').catch(() => false);

    if (stored && !keepsText)
      setTimeout(() => {
        deleteTranscription(userId, record.id).then(
          () => {
            console.log(`[Retention] Text deleted immediately after paste: ${record.id}`);
            deps.raiseRefresh();
          },
          (error) => console.warn('[Retention] Failed to delete text immediately:', error),
        );
      }, TEXT_DELETION_MS);

    await pause(PERMISSION_PAUSE_MS);
    const permissions = await invoke<PermissionStatus>('check_permissions');
    if (!permissions.accessibility_granted) {
      await invoke('request_permissions');
      sendDictationToast(deps, PERMISSION_TOAST);
      if (options.dictation) deps.setIsProcessing(false);
      sendState(deps, 'hidden');
      if (!options.dictation) deps.raiseRefresh();
      return;
    }
  } catch (error) {
    console.warn('[Web Transcription] Result handling failed:', error);
    endFailed(deps, options);
    if (!options.dictation) deps.raiseRefresh();
    return;
  }

  const typed = await invoke<KeyboardResult>('type_text', { text: record.formatted_text }).catch(() => null);
  if (!typed?.success) sendDictationToast(deps, CLIPBOARD_TOAST);
  await invoke('clear_saved_focus').catch(() => {});

  sendState(deps, 'done');
  if (options.dictation) deps.setIsProcessing(false);
  setTimeout(() => sendState(deps, 'hidden'), DONE_TO_HIDDEN_MS);
  if (!options.dictation) deps.raiseRefresh();
}
