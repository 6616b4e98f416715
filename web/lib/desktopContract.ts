// What the dictation half of the web interface exchanges with the native side: every command with its
// arguments and answer, the events the native side sends to every window, and the events the pages
// send each other (the overlay contract, typed in overlayContract.ts). Commands fail with a plain error
// text.

import type { LearnedWord, OverlayRecordingStatePayload, OverlayToastPayload } from './overlayContract';

export interface AppContext {
  app_name?: string;
  app_id?: string;
  detected_app_name?: string | null;
  favicon_path?: string | null;
  style_category?: 'email' | 'personal' | 'work' | 'code' | 'other';
  [key: string]: unknown;
}

export interface Transcription {
  id: string;
  user_id: string;
  raw_text: string;
  formatted_text: string;
  edited_text?: string | null;
  timestamp: string;
  duration_seconds?: number | null;
  language?: string | null;
  app_context?: string | null;
  insertion_method?: string | null;
  pasted_at?: string | null;
  paste_count?: number | null;
  audio_file_path?: string | null;
  audio_size_bytes?: number | null;
  audio_expires_at?: string | null;
  audio_deleted_at?: string | null;
  created_at?: string | null;
  synced_at?: string | null;
  status?: 'failed' | null;
}

export interface Note {
  id: string;
  user_id: string;
  content: string;
  content_preview: string;
  duration_seconds?: number | null;
  created_at: string;
  modified_at: string;
  synced_at?: string | null;
  is_deleted: boolean;
}

export interface DashboardStats {
  days_active: number;
  total_words: number;
  avg_wpm: number;
}

export interface HotkeyConfig {
  hotkey: string;
  mode?: 'hold' | 'toggle';
  doubleTapEnabled?: boolean;
  doubleTapThresholdMs?: number;
  [key: string]: unknown;
}

export interface KeyboardResult {
  success: boolean;
  chars_inserted: number;
  error?: string | null;
}

export type Bytes = number[];

// name -> [arguments, answer]
export interface DesktopCommands {
  // application shell
  app_apply_visibility_config: [{ config: { showInDock: boolean; showInMenuBar: boolean } }, null];
  check_permissions: [Record<string, never>, { accessibility_granted: boolean; microphone_granted: boolean }];
  request_permissions: [Record<string, never>, { accessibility_granted: boolean; microphone_granted: boolean }];
  save_audio_to_downloads: [{ bytes: Bytes; filename: string }, null];
  show_overlay: [Record<string, never>, null];
  hide_overlay: [Record<string, never>, null];
  // local database
  db_save_transcription: [{ transcription: Transcription }, null];
  db_save_service_transcriptions: [{ transcriptions: Transcription[] }, (string | null)[]];
  db_get_transcriptions: [{ userId: string; limit?: number; offset?: number }, Transcription[]];
  db_get_transcription: [{ userId: string; id: string }, Transcription | null];
  db_delete_transcription: [{ userId: string; id: string }, boolean];
  db_clear_transcriptions: [{ userId: string }, number];
  db_search_transcriptions: [{ userId: string; query: string; limit?: number }, Transcription[]];
  db_update_transcription_text: [{ userId: string; id: string; editedText: string }, boolean];
  db_update_transcription_paste: [{ userId: string; id: string }, boolean];
  db_set_audio_expiration: [
    { userId: string; id: string; audioFilePath: string; audioSizeBytes: number; retentionDays: number },
    boolean,
  ];
  db_get_transcriptions_to_sync: [{ userId: string; limit?: number; offset?: number }, Transcription[]];
  db_mark_transcriptions_synced: [{ userId: string; ids: string[]; syncedAt: string }, number];
  db_get_dashboard_stats: [{ userId: string }, DashboardStats];
  db_get_setting: [{ key: string }, string | null];
  db_set_setting: [{ key: string; value: string }, null];
  db_save_note: [{ note: Note }, null];
  db_get_notes: [{ userId: string; limit?: number; includeDeleted?: boolean }, Note[]];
  db_get_note: [{ userId: string; id: string }, Note | null];
  db_update_note: [{ userId: string; id: string; content: string }, boolean];
  db_delete_note: [{ userId: string; id: string }, boolean];
  db_search_notes: [{ userId: string; query: string; limit?: number }, Note[]];
  db_get_unsynced_notes: [{ userId: string; limit?: number }, Note[]];
  db_get_changed_notes: [{ userId: string; limit?: number }, Note[]];
  db_mark_note_synced: [{ userId: string; id: string; modifiedAt?: string }, boolean];
  db_fix_notes_user_id: [{ userId: string }, number];
  db_save_audio_locally: [{ transcriptionId: string; audioData: Bytes }, string];
  db_read_local_audio: [{ transcriptionId: string }, Bytes];
  db_delete_local_audio: [{ transcriptionId: string }, boolean];
  // audio capture
  audio_list_devices: [Record<string, never>, { name: string; isDefault: boolean }[]];
  audio_set_device: [{ name: string | null }, null];
  // transcription client
  auth_get_user_id: [Record<string, never>, string | null];
  auth_is_authenticated: [Record<string, never>, boolean];
  transcription_is_native_enabled: [Record<string, never>, boolean];
  transcription_set_native_enabled: [{ enabled: boolean }, null];
  // context capture and insertion
  get_captured_context: [Record<string, never>, AppContext];
  restore_focus_smart: [Record<string, never>, boolean];
  clear_saved_focus: [Record<string, never>, null];
  type_text: [{ text: string; delayMs?: number }, KeyboardResult];
  clipboard_register_paste_hotkey: [Record<string, never>, null];
  clipboard_unregister_paste_hotkey: [Record<string, never>, null];
  clipboard_set_current: [{ text: string; entryId: string }, null];
  clipboard_clear_current: [Record<string, never>, null];
  clipboard_show_empty_notification: [Record<string, never>, null];
  // hotkeys
  hotkey_register: [{ config: HotkeyConfig }, null];
  hotkey_update_config: [{ config: HotkeyConfig }, null];
  hotkey_unregister: [Record<string, never>, null];
  hotkey_is_registered: [Record<string, never>, boolean];
  hotkey_reset_toggle: [Record<string, never>, null];
  hotkey_get_default: [Record<string, never>, HotkeyConfig];
  fn_key_start: [Record<string, never>, null];
  fn_key_is_active: [Record<string, never>, boolean];
  fn_key_stop_recording: [Record<string, never>, null];
}

export type CommandName = keyof DesktopCommands;
export type CommandArgs<K extends CommandName> = DesktopCommands[K][0];
export type CommandAnswer<K extends CommandName> = DesktopCommands[K][1];

export type { OverlayState, OverlayToastPayload, RecordingMode, ToastAction } from './overlayContract';

export interface HotkeyEvent {
  eventType: 'hotkey-down' | 'hotkey-up' | 'double-tap';
  timestamp: number;
  hotkey: string;
}

export interface RecordingResult {
  audioData: Bytes;
  durationMs: number;
  sampleRate: 16000;
  channels: 1;
  hadSpeech: boolean;
}

// Events the native side sends to every window: name -> payload.
export interface NativeEvents {
  'menu-bar-visibility-changed': boolean;
  'native-audio-level': { level: number; peak: number; isSpeech: boolean };
  'native-audio-chunk': { audioData: Bytes; chunkIndex: number };
  'native-transcription-complete': {
    id: string;
    text: string;
    rawText: string;
    durationSeconds: number;
    language: string | null;
    timestamp: string;
    insertionMethod: string;
    charsInserted: number;
    appContext: string | null;
    focusRestored: boolean;
  };
  'native-transcription-error': {
    error: string;
    code: 'connection_failed' | 'access_denied' | 'timeout' | 'audio_too_short' | 'auth_error';
    canRetry: boolean;
    // The failed history row the native side kept with the recording, or null (tutorial, no user, or
    // the save failed); the save's failure text when it could not keep one.
    transcriptionId?: string | null;
    saveError?: string | null;
  };
  'no-speech-detected': { duration_ms: number };
  'transcription-retry': { attempt: 2 | 3; max_attempts: 3; message: string };
  'token-refresh-needed': { reason: string };
  'clipboard-fallback-used': { reason: string };
  'notes-transcription-complete': { text: string; durationSeconds: number };
  'voxlane-clipboard-pasted': null;
  'voxlane-clipboard-empty': null;
  'text-insertion-tracked': { insertionId: string; text: string; transcriptionId: string };
  'insertion-edit-detected': {
    insertionId: string;
    originalText: string;
    finalText: string;
    trigger: 'enter_pressed' | 'focus_lost';
  };
  'hotkey-down': HotkeyEvent;
  'hotkey-up': HotkeyEvent;
  'hotkey-double-tap': HotkeyEvent;
  'fn-key-locked': boolean;
  'native-recording-complete': RecordingResult;
  'overlay:recording-state': OverlayRecordingStatePayload;
  'overlay:toast': OverlayToastPayload;
  'overlay:auth-status': { isAuthenticated: boolean };
}

// Events between the pages of the two windows (some also sent by the native side, above).
export interface PageEvents {
  'overlay:recording-state': OverlayRecordingStatePayload;
  'overlay:audio-level': { level: number };
  'overlay:toast': OverlayToastPayload;
  'overlay:auth-status': { isAuthenticated: boolean };
  'overlay:mic-notification': { deviceName: string };
  'overlay:auto-learn-notification': LearnedWord;
  'overlay:stop-recording': null;
  'overlay:ready': { timestamp: number };
  'open-troubleshoot-article': null;
  'dismiss-toast': null;
  'theme-changed': { theme: 'dark' | 'light' };
  'transcriptions:updated': unknown;
  'notes-updated': unknown;
  'dictionary:word-learned': LearnedWord;
}

export type NativeEventName = keyof NativeEvents;
export type PageEventName = keyof PageEvents;

export const COMMAND_NAMES = [
  'app_apply_visibility_config', 'check_permissions', 'request_permissions', 'save_audio_to_downloads',
  'show_overlay', 'hide_overlay',
  'db_save_transcription', 'db_save_service_transcriptions', 'db_get_transcriptions', 'db_get_transcription', 'db_delete_transcription',
  'db_clear_transcriptions', 'db_search_transcriptions', 'db_update_transcription_text',
  'db_update_transcription_paste', 'db_set_audio_expiration', 'db_get_transcriptions_to_sync',
  'db_mark_transcriptions_synced', 'db_get_dashboard_stats', 'db_get_setting', 'db_set_setting', 'db_save_note',
  'db_get_notes', 'db_get_note', 'db_update_note', 'db_delete_note', 'db_search_notes', 'db_get_unsynced_notes',
  'db_get_changed_notes', 'db_mark_note_synced', 'db_fix_notes_user_id', 'db_save_audio_locally',
  'db_read_local_audio', 'db_delete_local_audio',
  'audio_list_devices', 'audio_set_device',
  'auth_get_user_id', 'auth_is_authenticated', 'transcription_is_native_enabled', 'transcription_set_native_enabled',
  'get_captured_context', 'restore_focus_smart', 'clear_saved_focus', 'type_text', 'clipboard_register_paste_hotkey',
  'clipboard_unregister_paste_hotkey', 'clipboard_set_current', 'clipboard_clear_current',
  'clipboard_show_empty_notification',
  'hotkey_register', 'hotkey_update_config', 'hotkey_unregister', 'hotkey_is_registered', 'hotkey_reset_toggle',
  'hotkey_get_default', 'fn_key_start', 'fn_key_is_active', 'fn_key_stop_recording',
] as const satisfies readonly CommandName[];

export const NATIVE_EVENT_NAMES = [
  'menu-bar-visibility-changed', 'native-audio-level', 'native-audio-chunk', 'native-transcription-complete',
  'native-transcription-error', 'no-speech-detected', 'transcription-retry', 'token-refresh-needed',
  'clipboard-fallback-used', 'notes-transcription-complete', 'voxlane-clipboard-pasted', 'voxlane-clipboard-empty',
  'text-insertion-tracked', 'insertion-edit-detected', 'hotkey-down', 'hotkey-up', 'hotkey-double-tap',
  'fn-key-locked', 'native-recording-complete', 'overlay:recording-state', 'overlay:toast', 'overlay:auth-status',
] as const satisfies readonly NativeEventName[];

// Fails to compile when the contract gains a command or native event these lists leave out.
const allCommands: [Exclude<CommandName, (typeof COMMAND_NAMES)[number]>] extends [never] ? true : false = true;
const allEvents: [Exclude<NativeEventName, (typeof NATIVE_EVENT_NAMES)[number]>] extends [never] ? true : false = true;
void allCommands;
void allEvents;
