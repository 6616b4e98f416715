// The home page's pieces as the result handling's tests hand them in: everything the handling does to
// the page lands in one ordered log, beside the fake desktop's commands and the fake service's calls.
import type { TFunction } from 'i18next';
import { API_BASE_URL } from '../../api/client';
import { getTranscriptionsClient } from '../../api/transcriptions';
import { DEFAULT_RETENTION_SETTINGS, type RetentionSettings } from '../../lib/retentionSettings';
import type { FakeDesktop } from '../../test/fakeDesktop';
import { serveDatabase } from '../../test/fakeDesktop';
import { json, type FakeService } from '../../test/fakeService';
import type { HomeResultDeps } from './webPathResult';

export const USER = 'user-1';

// Keys stand for their texts, with the values that fill them.
export const keyT = ((key: string, options?: Record<string, unknown>) => {
  const { ns: _ns, defaultValue: _default, ...values } = options ?? {};
  return Object.keys(values).length ? `${key} ${JSON.stringify(values)}` : key;
}) as unknown as TFunction;

export interface HomeLog {
  log: string[];
  deps: HomeResultDeps;
  state: { userId: string | null; retention: RetentionSettings; syncEnabled: boolean; processing: boolean };
}

export function homeDeps(): HomeLog {
  const log: string[] = [];
  const state = { userId: USER as string | null, retention: { ...DEFAULT_RETENTION_SETTINGS }, syncEnabled: true, processing: true };
  const deps: HomeResultDeps = {
    t: keyT,
    overlay: {
      sendRecordingState: (overlayState) => log.push(`state ${overlayState}`),
      sendToast: (type, message, description) => log.push(`toast ${type} ${message} / ${description}`),
    },
    getUserId: () => state.userId,
    getRetention: () => state.retention,
    getMode: () => 'hold',
    isSyncEnabled: () => state.syncEnabled,
    playErrorSound: () => log.push('sound error'),
    setIsProcessing: (value) => {
      state.processing = value;
      log.push(`processing ${value}`);
    },
    raiseRefresh: () => log.push('refresh'),
    raiseStatsRefresh: () => log.push('stats refresh'),
    syncStats: async () => ({ success: true }),
    saveToClipboardHistory: (record) => log.push(`clipboard ${record.formatted_text}`),
  };
  return { log, deps, state };
}

// The commands of a dictation's end on a machine that lets the page type.
export function serveDictationCommands(desktop: FakeDesktop) {
  const db = serveDatabase(desktop);
  desktop.respond('get_captured_context', () => ({ app_name: 'Editor', app_id: 'gedit' }));
  desktop.respond('restore_focus_smart', () => true);
  desktop.respond('check_permissions', () => ({ accessibility_granted: true, microphone_granted: true }));
  desktop.respond('request_permissions', () => ({ accessibility_granted: false, microphone_granted: true }));
  desktop.respond('type_text', (args) => ({ success: true, chars_inserted: String(args.text).length, error: null }));
  desktop.respond('clear_saved_focus', () => null);
  return db;
}

// The storage and transcriptions clients of the home page, answered by the fake service.
export function serveStorage(service: FakeService) {
  // The page's shared client, as start-up configures it.
  getTranscriptionsClient({ baseUrl: API_BASE_URL, getAccessToken: async () => 'token-1' });
  let uploads = 0;
  service.on('POST /storage/audio', () => {
    uploads++;
    return json(200, { id: `file-${uploads}`, file_path: `audio/${USER}/file-${uploads}.wav`, file_size_bytes: 1000 + uploads, expires_at: null });
  });
  service.on('POST /api/transcriptions', () => json(200, { id: 'copy', created_at: '2026-01-01T00:00:00Z' }));
}

// The commands the handling sent that the tests follow, in order, with their arguments where they say
// something.
export function commandsOf(desktop: FakeDesktop, names: string[]): string[] {
  return desktop.calls
    .filter((call) => names.includes(call.cmd))
    .map((call) => (call.cmd === 'type_text' ? `type_text ${call.args.text}` : call.cmd));
}
