// The texts the clipboard paste hotkey can paste again, for as long as the window lives. The native
// side owns the hotkey and pastes its *current* text; this side decides what that text is, hands
// every change of it over, and counts each paste in the history database. Nothing is kept on disk.
import { invoke, listen, type UnlistenFn } from '../bridge';
import { updateTranscriptionPaste, type Transcription } from '../db';

export const CLIPBOARD_PASTED_EVENT = 'voxlane-clipboard-pasted';
export const CLIPBOARD_EMPTY_EVENT = 'voxlane-clipboard-empty';

export interface ClipboardEntryMetadata {
  durationSeconds: number;
  language?: string;
  appContext?: string;
}

export interface ClipboardEntry {
  id: string;
  text: string;
  timestamp: Date;
  pasteCount: number;
  metadata?: ClipboardEntryMetadata;
}

export interface ClipboardHistoryChange {
  type: 'add' | 'paste' | 'remove' | 'clear';
  entry?: ClipboardEntry;
}

// The failure codes are handed to the caller as they are; no text of the interface translates them.
export type ClipboardPasteError =
  | 'clipboard.errors.noTranscription'
  | 'clipboard.errors.accessibilityRequired'
  | 'clipboard.errors.typeTextFailed'
  | 'clipboard.errors.entryNotFound';

export type ClipboardPasteResult =
  | { success: true; text: string; entryId: string }
  | { success: false; error: ClipboardPasteError | string };

export interface ClipboardHistoryStats {
  totalEntries: number;
  totalPastes: number;
  maxHistoryItems: number;
}

export type ClipboardHistoryListener = (change: ClipboardHistoryChange) => void;

interface PermissionStatus {
  accessibility_granted?: boolean;
}

interface TypeTextResult {
  success?: boolean;
}

const DEFAULT_MAX_HISTORY_ITEMS = 100;

// The message of an unexpected failure: command errors arrive as plain strings.
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

const ignore = () => {};

export class ClipboardHistoryManager {
  private state: { current: ClipboardEntry | null; history: ClipboardEntry[]; maxHistoryItems: number } = {
    current: null,
    history: [],
    maxHistoryItems: DEFAULT_MAX_HISTORY_ITEMS,
  };
  private readonly listeners = new Set<ClipboardHistoryListener>();
  private hotkeyUnlisten: UnlistenFn | null = null;
  private isInitialized = false;

  // Registers the paste hotkey and starts counting its pastes, once per window. A call while an
  // earlier one is still under way returns at once; after a failed registration the next call tries
  // again. Rejects with the registration's error.
  async initialize(): Promise<void> {
    if (this.isInitialized) return;
    this.isInitialized = true;
    try {
      await invoke('clipboard_register_paste_hotkey');
      this.hotkeyUnlisten = await listen(CLIPBOARD_PASTED_EVENT, () => this.onHotkeyPasted());
    } catch (error) {
      this.isInitialized = false;
      throw error;
    }
  }

  async cleanup(): Promise<void> {
    this.hotkeyUnlisten?.();
    this.hotkeyUnlisten = null;
    await invoke('clipboard_unregister_paste_hotkey').catch(ignore);
    this.isInitialized = false;
  }

  save(record: Transcription): ClipboardEntry {
    const metadata: ClipboardEntryMetadata = { durationSeconds: record.duration_seconds ?? 0 };
    if (record.language) metadata.language = record.language;
    if (record.app_context) metadata.appContext = record.app_context;
    const text = record.edited_text ? record.edited_text : (record.formatted_text ?? '');
    return this.add({ id: record.id, text, timestamp: new Date(), pasteCount: 0, metadata });
  }

  saveText(id: string, text: string): ClipboardEntry {
    return this.add({ id, text, timestamp: new Date(), pasteCount: 0 });
  }

  getCurrent(): string | null {
    return this.state.current?.text ?? null;
  }

  getCurrentEntry(): ClipboardEntry | null {
    return this.state.current;
  }

  async pasteCurrent(): Promise<ClipboardPasteResult> {
    const entry = this.state.current;
    if (!entry) {
      invoke('clipboard_show_empty_notification').catch(ignore);
      return { success: false, error: 'clipboard.errors.noTranscription' };
    }
    return this.typeEntry(entry, false, async () => {
      const status = await invoke<PermissionStatus | null>('check_permissions');
      if (status?.accessibility_granted) return true;
      const requested = await invoke<PermissionStatus | null>('request_permissions');
      return requested?.accessibility_granted === true;
    });
  }

  // Types the history entry's text (no permission check) and makes it current.
  async pasteEntry(id: string): Promise<ClipboardPasteResult> {
    const entry = this.state.history.find((item) => item.id === id);
    if (!entry) return { success: false, error: 'clipboard.errors.entryNotFound' };
    return this.typeEntry(entry, true, async () => true);
  }

  // A copy, newest first.
  getHistory(): ClipboardEntry[] {
    return [...this.state.history];
  }

  removeEntry(id: string): boolean {
    const index = this.state.history.findIndex((item) => item.id === id);
    if (index < 0) return false;
    const [removed] = this.state.history.splice(index, 1);
    if (this.state.current === removed) this.setCurrent(this.state.history[0] ?? null);
    this.notify({ type: 'remove', entry: removed });
    return true;
  }

  clearHistory(): void {
    this.state.history = [];
    this.setCurrent(null);
    this.notify({ type: 'clear' });
  }

  // At least 1; the entries beyond the new limit go at once, the current entry stays.
  setMaxHistoryItems(n: number): void {
    this.state.maxHistoryItems = Math.max(1, Math.floor(n) || 0);
    this.trim();
  }

  getStats(): ClipboardHistoryStats {
    return {
      totalEntries: this.state.history.length,
      totalPastes: this.state.history.reduce((sum, entry) => sum + entry.pasteCount, 0),
      maxHistoryItems: this.state.maxHistoryItems,
    };
  }

  subscribe(listener: ClipboardHistoryListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private add(entry: ClipboardEntry): ClipboardEntry {
    this.state.history.unshift(entry);
    this.trim();
    this.setCurrent(entry);
    this.notify({ type: 'add', entry });
    return entry;
  }

  private trim() {
    if (this.state.history.length > this.state.maxHistoryItems) this.state.history.length = this.state.maxHistoryItems;
  }

  // The hand-over to the native side is not awaited: the web side's state is the truth, the native
  // text follows it shortly after.
  private setCurrent(entry: ClipboardEntry | null) {
    this.state.current = entry;
    if (entry) invoke('clipboard_set_current', { text: entry.text, entryId: entry.id }).catch(ignore);
    else invoke('clipboard_clear_current').catch(ignore);
  }

  // Types the entry's text once `allowed` agrees, then counts the paste. Failures are results.
  private async typeEntry(
    entry: ClipboardEntry,
    makeCurrent: boolean,
    allowed: () => Promise<boolean>,
  ): Promise<ClipboardPasteResult> {
    try {
      if (!(await allowed())) return { success: false, error: 'clipboard.errors.accessibilityRequired' };
      const typed = await invoke<TypeTextResult | null>('type_text', { text: entry.text });
      if (!typed?.success) return { success: false, error: 'clipboard.errors.typeTextFailed' };
      const pasted = this.countPaste(entry, makeCurrent);
      return { success: true, text: pasted.text, entryId: pasted.id };
    } catch (error) {
      return { success: false, error: failureText(error, 'Failed to paste') };
    }
  }

  // Raises the entry's count in place (the entry object is what the history and the current slot
  // hold), makes it current when asked, counts the paste in the database and notifies.
  private countPaste(entry: ClipboardEntry, makeCurrent: boolean): ClipboardEntry {
    entry.pasteCount += 1;
    if (makeCurrent) this.setCurrent(entry);
    void this.recordPaste(entry.id);
    this.notify({ type: 'paste', entry });
    return entry;
  }

  private onHotkeyPasted() {
    const entry = this.state.current;
    if (entry) this.countPaste(entry, false);
  }

  // Signed out there is no user id, and only the local count goes up.
  private async recordPaste(id: string) {
    try {
      const userId = await invoke<string | null>('auth_get_user_id');
      if (userId) await updateTranscriptionPaste(userId, id);
    } catch {
      // The local count stays raised; the database learns of the next paste.
    }
  }

  private notify(change: ClipboardHistoryChange) {
    for (const listener of [...this.listeners]) {
      try {
        listener(change);
      } catch {
        // One failing subscriber must not keep the change from the others.
      }
    }
  }
}

let manager: ClipboardHistoryManager | null = null;

// The window's one manager, made on first use.
export function getClipboardHistoryManager(): ClipboardHistoryManager {
  manager ??= new ClipboardHistoryManager();
  return manager;
}
