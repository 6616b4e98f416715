import type { Transcription } from '../../lib/desktopContract';

export interface AudioStatus {
  hasAudio: boolean;
  // Whole days until the service deletes the recording; only for a stored recording with an expiry.
  expiresInDays?: number;
  downloadEnabled: boolean;
  retryEnabled: boolean;
  // Only when there is no audio.
  disabledTooltip?: string;
}

export type AudioFields = Pick<Transcription, 'audio_file_path' | 'audio_expires_at' | 'audio_deleted_at'>;

// Recordings kept on this machine; they never expire.
const LOCAL_AUDIO_PREFIX = 'local://';
const DAY_MS = 86_400_000;

// These stay English in every interface language, and the 14 days stay 14 whatever retention the
// user chose.
const NO_AUDIO_TOOLTIP = 'No audio available';
const DELETED_TOOLTIP = 'Audio deleted after 14 days';

const available: AudioStatus = { hasAudio: true, downloadEnabled: true, retryEnabled: true };
const deleted: AudioStatus = {
  hasAudio: false,
  downloadEnabled: false,
  retryEnabled: false,
  disabledTooltip: DELETED_TOOLTIP,
};

// The database writes the expiry as UTC, either as "2026-03-18 05:06:07" or as ISO-8601 text; a
// date-time without a zone would be read as local time by Date.parse, so it gets the UTC mark first.
const ZONELESS_DATE_TIME = /^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/;

function parseUtcMoment(text: string): number {
  const trimmed = text.trim();
  if (ZONELESS_DATE_TIME.test(trimmed)) return Date.parse(`${trimmed.replace(' ', 'T')}Z`);
  return Date.parse(trimmed);
}

// Whether a transcription's recording can still be downloaded and transcribed again, and how long it
// has left on the service. An expiry that cannot be read is treated as none: the recording is still
// there as far as the row knows.
export function getAudioStatus(record: AudioFields, now: number = Date.now()): AudioStatus {
  const path = record.audio_file_path;
  if (!path) {
    return { ...deleted, disabledTooltip: NO_AUDIO_TOOLTIP };
  }
  if (path.startsWith(LOCAL_AUDIO_PREFIX)) return { ...available };
  if (record.audio_deleted_at) return { ...deleted };
  if (record.audio_expires_at) {
    const expiresAt = parseUtcMoment(record.audio_expires_at);
    if (!Number.isNaN(expiresAt)) {
      const daysLeft = Math.ceil((expiresAt - now) / DAY_MS);
      if (daysLeft <= 0) return { ...deleted };
      return { ...available, expiresInDays: daysLeft };
    }
  }
  return { ...available };
}
