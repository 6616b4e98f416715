// A recording whose transcription failed becomes a history record with its audio kept beside it, and
// any record's audio can be saved as a WAV file in the Downloads folder.
import type { TFunction } from 'i18next';
import { getStorageClient, uploadTranscriptionAudio } from '../../api/storage';
import { float32ToPcm16, pcmToWav } from '../../lib/audio/pcm';
import { invoke } from '../../lib/bridge';
import { saveTranscription, setAudioExpiration } from '../../lib/db';
import type { OverlayToastType } from '../../lib/overlayContract';
import { audioRetentionDays, isAudioPrivacyMode, type RetentionSettings } from '../../lib/retentionSettings';
import type { PendingAudioEntry } from './webPathResult';

export const LOCAL_AUDIO_PREFIX = 'local://';

export interface FailedRecordingContext {
  userId: string;
  retention: RetentionSettings;
  // Raises the history's refresh counter.
  raiseRefresh(): void;
  // Tells the user why the recording could not be stored (the system's text).
  onSaveFailed?(cause: string): void;
}

// The native commands take bytes as a list of numbers. A plain loop: `Array.from` over a typed array
// of a minute's recording (1.9 MB) takes several times as long in the page.
export function commandBytes(bytes: Uint8Array): number[] {
  // Grown by push: a list made at its full length up front is a sparse one in the page's engine, slow to
  // fill and slow to send.
  const list: number[] = [];
  for (let i = 0; i < bytes.length; i++) list.push(bytes[i]);
  return list;
}

export function saveLocalAudio(transcriptionId: string, pcm: Uint8Array): Promise<string> {
  return invoke<string>('db_save_audio_locally', { transcriptionId, audioData: commandBytes(pcm) });
}

export async function readLocalAudio(transcriptionId: string): Promise<Uint8Array> {
  return Uint8Array.from(await invoke<number[]>('db_read_local_audio', { transcriptionId }));
}

// Stores the recording as a "failed" record with its PCM under the record's id, then uploads it in the
// background. Answers the new record's id, or null when nothing could be stored (no record is saved
// without its audio, no audio kept without its record; `onSaveFailed` hears why). Never rejects.
export async function saveFailedRecording(entry: PendingAudioEntry, context: FailedRecordingContext): Promise<string | null> {
  const id = crypto.randomUUID();
  const timestamp = new Date().toISOString();
  let audioSaved = false;
  try {
    const path = await saveLocalAudio(id, new Uint8Array(float32ToPcm16(entry.audioData)));
    audioSaved = true;
    console.log(`[Failed Transcription] Audio saved locally: ${path}`);
    await saveTranscription({
      id,
      user_id: context.userId,
      raw_text: '',
      formatted_text: '',
      timestamp,
      duration_seconds: Math.round(entry.durationMs / 1000),
      status: 'failed',
      audio_file_path: `${LOCAL_AUDIO_PREFIX}${id}`,
    });
    console.log(`[Failed Transcription] Saved locally: ${id}`);
    context.raiseRefresh();
  } catch (error) {
    console.error('[Failed Transcription] Save failed:', error);
    // No row will ever point at the file, so no sweep would find it: it goes now.
    if (audioSaved) await invoke('db_delete_local_audio', { transcriptionId: id }).catch(() => false);
    context.onSaveFailed?.(failureText(error));
    return null;
  }
  void uploadFailedRecording(entry, id, context);
  return id;
}

async function uploadFailedRecording(entry: PendingAudioEntry, id: string, context: FailedRecordingContext) {
  let uploaded;
  try {
    uploaded = await uploadTranscriptionAudio(entry.audioData, id, {
      userId: context.userId,
      audioDurationMs: entry.durationMs,
      sampleRate: entry.sampleRate,
      privacyMode: isAudioPrivacyMode(context.retention),
    });
  } catch (error) {
    console.warn('[Failed Transcription] Server upload failed (local audio available for retry):', error);
    return;
  }
  console.log(`[Failed Transcription] Audio also uploaded to server: ${uploaded.audioFilePath}`);
  try {
    await setAudioExpiration(
      context.userId,
      id,
      uploaded.audioFilePath,
      uploaded.audioSizeBytes,
      audioRetentionDays(context.retention.audio_retention),
    );
  } catch (error) {
    console.warn('[Failed Transcription] setAudioExpiration failed:', error);
  }
}

// The service's file id in a storage path: its last "/"-separated segment without the first ".wav",
// or the record's id when that leaves nothing.
export function audioFileId(audioFilePath: string, recordId: string): string {
  const name = audioFilePath.split('/').pop()!.replace('.wav', '');
  return name === '' ? recordId : name;
}

export async function downloadServiceAudio(audioFilePath: string, recordId: string, userId: string): Promise<Uint8Array> {
  return new Uint8Array(await getStorageClient().downloadAudio(audioFileId(audioFilePath, recordId), userId));
}

export interface DownloadContext {
  userId: string | null | undefined;
  t: TFunction;
  sendToast(type: OverlayToastType, message: string, description?: string): unknown;
}

export const downloadFileName = (id: string) => `voxlane-${id.slice(0, 8)}.wav`;

// A toast that cannot be sent changes nothing.
const sendQuietly = (send: () => unknown) => Promise.resolve().then(send).catch(() => {});

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Saves the record's audio as a WAV file in Downloads: local PCM behind the WAV header, a service file
// as it comes. Never rejects; the outcome is a toast.
export async function downloadHistoryAudio(id: string, audioFilePath: string | null | undefined, context: DownloadContext) {
  const common = { ns: 'common' };
  try {
    let bytes: Uint8Array;
    if (!audioFilePath || audioFilePath.startsWith(LOCAL_AUDIO_PREFIX)) bytes = pcmToWav(await readLocalAudio(id));
    else {
      if (!context.userId) throw new Error('Not signed in');
      bytes = await downloadServiceAudio(audioFilePath, id, context.userId);
    }
    await invoke('save_audio_to_downloads', { bytes: commandBytes(bytes), filename: downloadFileName(id) });
  } catch (error) {
    console.error('[Download] Failed:', error);
    await sendQuietly(() => context.sendToast('error', context.t('transcription.error', common), failureText(error)));
    return;
  }
  await sendQuietly(() =>
    context.sendToast('success', context.t('transcription.audioDownloaded', common), context.t('transcription.audioSavedTo', common)),
  );
}
