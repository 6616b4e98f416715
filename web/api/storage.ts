// The service's audio storage ("/storage/audio") for the recordings of the web interface's own
// transcriptions. Every request reads the stored session token when it is made; a refusal is reported
// like any other status, without a refresh.
import { API_BASE_URL, getClientHeader, sharedClient, storedAccessToken, type ClientOptions, type TokenGetter } from './client';
import { platformFetch } from './platformFetch';
import { encodeWav } from '../lib/audio/pcm';

export interface AudioUploadResponse {
  id: string;
  file_path: string;
  file_size_bytes: number;
  expires_at: string | null;
}

export interface AudioInfo {
  is_expired: boolean;
  is_deleted: boolean;
  [key: string]: unknown;
}

export interface UploadedAudio {
  audioFilePath: string;
  audioSizeBytes: number;
  audioExpiresAt: string | null;
  audioFileId: string;
}

export interface UploadOptions {
  transcriptionId?: string;
  audioDurationMs?: number;
  privacyMode?: boolean;
  sampleRate?: number;
}

const DEFAULT_SAMPLE_RATE = 16000;

export class StorageClient {
  readonly baseUrl: string;
  private getAccessToken: TokenGetter;

  constructor(options: ClientOptions = {}) {
    this.baseUrl = options.baseUrl ?? API_BASE_URL;
    this.getAccessToken = options.getAccessToken ?? storedAccessToken;
  }

  setTokenGetter(getter: TokenGetter) {
    this.getAccessToken = getter;
  }

  // No Content-Type: the upload's multipart body brings its own.
  private async headers(): Promise<Record<string, string>> {
    const headers: Record<string, string> = {};
    const token = await this.getAccessToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const client = getClientHeader();
    if (client) headers['X-Voxlane-Client'] = client;
    return headers;
  }

  private async send(what: string, method: string, path: string, body?: FormData): Promise<Response> {
    const response = await platformFetch(`${this.baseUrl}${path}`, { method, headers: await this.headers(), body });
    if (!response.ok) throw new Error(`Failed to ${what}: ${response.status} - ${await response.text().catch(() => '')}`);
    return response;
  }

  async uploadAudio(samples: ArrayLike<number>, userId: string, options: UploadOptions = {}): Promise<AudioUploadResponse> {
    const form = new FormData();
    form.append('file', encodeWav(samples, options.sampleRate ?? DEFAULT_SAMPLE_RATE), 'recording.wav');
    form.append('user_id', userId);
    if (options.transcriptionId) form.append('transcription_id', options.transcriptionId);
    if (options.audioDurationMs !== undefined) form.append('audio_duration_ms', String(options.audioDurationMs));
    form.append('privacy_mode', options.privacyMode ? 'true' : 'false');
    return (await this.send('upload audio', 'POST', '/storage/audio', form)).json() as Promise<AudioUploadResponse>;
  }

  async getAudioInfo(fileId: string): Promise<AudioInfo> {
    return (await this.send('get audio info', 'GET', `/storage/audio/${encodeURIComponent(fileId)}`)).json() as Promise<AudioInfo>;
  }

  async downloadAudio(fileId: string, userId: string): Promise<ArrayBuffer> {
    const path = `/storage/audio/${encodeURIComponent(fileId)}/download?${new URLSearchParams({ user_id: userId })}`;
    return (await this.send('download audio', 'GET', path)).arrayBuffer();
  }

  // A 204 or an empty answer is success (null): the file is gone either way.
  async deleteAudio(fileId: string, userId: string): Promise<unknown> {
    const path = `/storage/audio/${encodeURIComponent(fileId)}?${new URLSearchParams({ user_id: userId })}`;
    const response = await this.send('delete audio', 'DELETE', path);
    const text = response.status === 204 ? '' : await response.text();
    return text === '' ? null : (JSON.parse(text) as unknown);
  }

  async isAudioAvailable(fileId: string): Promise<boolean> {
    try {
      const info = await this.getAudioInfo(fileId);
      return !info.is_expired && !info.is_deleted;
    } catch {
      return false;
    }
  }
}

export const getStorageClient = sharedClient((options) => new StorageClient(options));

// The home page's upload after a web-side transcription or a failed recording. Callers pass the
// signed-in user's id; the default only serves a call without one.
export async function uploadTranscriptionAudio(
  samples: ArrayLike<number>,
  transcriptionId: string,
  options: { userId?: string; audioDurationMs?: number; privacyMode?: boolean; sampleRate?: number; baseUrl?: string } = {},
): Promise<UploadedAudio> {
  const client = options.baseUrl ? getStorageClient({ baseUrl: options.baseUrl }) : getStorageClient();
  const answer = await client.uploadAudio(samples, options.userId ?? 'local-user', {
    transcriptionId,
    audioDurationMs: options.audioDurationMs,
    privacyMode: options.privacyMode ?? false,
    sampleRate: options.sampleRate ?? DEFAULT_SAMPLE_RATE,
  });
  return {
    audioFilePath: answer.file_path,
    audioSizeBytes: answer.file_size_bytes,
    audioExpiresAt: answer.expires_at,
    audioFileId: answer.id,
  };
}

const storageApi = { StorageClient, getStorageClient, uploadTranscriptionAudio };
export default storageApi;
