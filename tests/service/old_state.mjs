// A state file of the last version of the local service, written by that version's own code path
// (LocalState with Accounts and WebData): an account old@example.com / Secret123 with the note
// "Kept from before", three transcriptions and a recording. Used by the service's test and the
// program's, which both start a service on a folder that holds one.
import { Accounts } from '../../service/lib/auth.mjs';
import { LocalState } from '../../service/lib/local_state.mjs';
import { WebData } from '../../service/lib/web_api.mjs';

export const OLD_EMAIL = 'old@example.com';
export const OLD_PASSWORD = 'Secret123';
export const OLD_NOTE = 'Kept from before';

// Writes state.json into `dir`; resolves with the account, its tokens and the recording's bytes.
export function oldStateFile(dir) {
  const accounts = new Accounts();
  const webData = new WebData();
  const user = accounts.create({ email: OLD_EMAIL, password: OLD_PASSWORD, name: 'Old' });
  const tokens = accounts.issue(user);
  const stores = webData.of(user.id);
  stores.notes.set('note-old', { id: 'note-old', content: OLD_NOTE, content_preview: OLD_NOTE, duration_seconds: null, created_at: '2026-01-01T10:00:00Z', modified_at: '2026-01-01T10:00:00Z', is_deleted: false, updated_at: '2026-01-01T10:00:00Z' });
  for (let i = 0; i < 3; i++)
    stores.transcriptions.set(`t-${i}`, { id: `t-${i}`, raw_text: `words ${i}`, timestamp: `2026-01-0${i + 1}T09:00:00Z`, paste_count: 0, created_at: '2026-01-01T09:00:00Z', updated_at: '2026-01-01T09:00:00Z' });
  const wav = Buffer.from('RIFF old recording bytes');
  webData.audio.set('audio-old', { id: 'audio-old', file_path: `audio/${user.id}/t-0.wav`, file_size_bytes: wav.length, expires_at: null, privacy_mode: false, user_id: user.id, transcription_id: 't-0', data: wav, deleted: false });
  new LocalState(dir, () => {}).save({ secret: 'old-secret', accounts: accounts.toState(), webData: Object.fromEntries(['users', 'community', 'likes', 'pictures', 'audio', 'training', 'teams'].map((k) => [k, webData[k]])) });
  return { user, tokens, wav };
}
