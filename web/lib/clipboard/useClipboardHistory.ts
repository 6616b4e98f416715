// The clipboard history as a page holds it: the window's manager, its state read again after every
// change, and the notice of a hotkey press with nothing to paste.
import { useCallback, useEffect, useRef, useState } from 'react';
import { subscribe } from '../bridge';
import type { Transcription } from '../db';
import { platformFromPlatformText } from '../platform';
import {
  CLIPBOARD_EMPTY_EVENT,
  failureText,
  getClipboardHistoryManager,
  type ClipboardEntry,
  type ClipboardHistoryChange,
  type ClipboardHistoryStats,
  type ClipboardPasteResult,
} from './ClipboardHistoryManager';

export interface UseClipboardHistoryOptions {
  onChange?: (change: ClipboardHistoryChange) => void;
  onEmptyPaste?: () => void;
  onError?: (message: string) => void;
  autoInitialize?: boolean;
}

export interface ClipboardHistoryState {
  current: ClipboardEntry | null;
  history: ClipboardEntry[];
  isInitialized: boolean;
  isPasting: boolean;
  isLoading: boolean;
  error: string | null;
  pasteShortcutDisplay: string;
  pasteShortcutDescription: string;
  save(record: Transcription): ClipboardEntry;
  saveText(id: string, text: string): ClipboardEntry;
  paste(): Promise<ClipboardPasteResult>;
  pasteEntry(id: string): Promise<ClipboardPasteResult>;
  removeEntry(id: string): boolean;
  clearHistory(): void;
  getStats(): ClipboardHistoryStats;
}

// Fixed texts: they do not follow the accelerator configured for the paste hotkey.
function pasteShortcutTexts() {
  return platformFromPlatformText() === 'macos'
    ? { display: '⌘⌥V', description: 'Cmd+Option+V' }
    : { display: 'Ctrl+Alt+V', description: 'Ctrl+Alt+V' };
}

export function useClipboardHistory(options: UseClipboardHistoryOptions = {}): ClipboardHistoryState {
  const manager = getClipboardHistoryManager();
  const autoInitialize = options.autoInitialize ?? true;
  // The callbacks in use are always the latest ones given.
  const callbacks = useRef(options);
  callbacks.current = options;

  const [current, setCurrent] = useState<ClipboardEntry | null>(() => manager.getCurrentEntry());
  const [history, setHistory] = useState<ClipboardEntry[]>(() => manager.getHistory());
  const [isInitialized, setIsInitialized] = useState(false);
  const [isPasting, setIsPasting] = useState(false);
  const [isLoading, setIsLoading] = useState(autoInitialize);
  const [error, setError] = useState<string | null>(null);
  const [shortcut] = useState(pasteShortcutTexts);

  const refresh = useCallback(() => {
    setCurrent(manager.getCurrentEntry());
    setHistory(manager.getHistory());
  }, [manager]);

  useEffect(() => {
    let active = true;
    let unsubscribe: (() => void) | undefined;
    if (!autoInitialize) {
      setIsLoading(false);
    } else {
      manager
        .initialize()
        .then(
          () => {
            if (!active) return;
            setIsInitialized(true);
            setError(null);
            refresh();
            unsubscribe = manager.subscribe((change) => {
              refresh();
              callbacks.current.onChange?.(change);
            });
          },
          (failure: unknown) => {
            if (!active) return;
            const message = failureText(failure, 'Failed to initialize clipboard');
            setError(message);
            callbacks.current.onError?.(message);
          },
        )
        .finally(() => {
          if (active) setIsLoading(false);
        });
    }
    // Removed at once if the registration completes after this unit stopped.
    const stopEmpty = subscribe(CLIPBOARD_EMPTY_EVENT, () => {
      if (active) callbacks.current.onEmptyPaste?.();
    });
    return () => {
      active = false;
      unsubscribe?.();
      stopEmpty();
    };
  }, [manager, autoInitialize, refresh]);

  const save = useCallback(
    (record: Transcription) => {
      const entry = manager.save(record);
      refresh();
      return entry;
    },
    [manager, refresh],
  );
  const saveText = useCallback(
    (id: string, text: string) => {
      const entry = manager.saveText(id, text);
      refresh();
      return entry;
    },
    [manager, refresh],
  );
  const whilePasting = useCallback(
    async (run: () => Promise<ClipboardPasteResult>) => {
      setIsPasting(true);
      try {
        return await run();
      } finally {
        setIsPasting(false);
        refresh();
      }
    },
    [refresh],
  );
  const paste = useCallback(() => whilePasting(() => manager.pasteCurrent()), [manager, whilePasting]);
  const pasteEntry = useCallback((id: string) => whilePasting(() => manager.pasteEntry(id)), [manager, whilePasting]);
  const removeEntry = useCallback(
    (id: string) => {
      const removed = manager.removeEntry(id);
      refresh();
      return removed;
    },
    [manager, refresh],
  );
  const clearHistory = useCallback(() => {
    manager.clearHistory();
    refresh();
  }, [manager, refresh]);
  const getStats = useCallback(() => manager.getStats(), [manager]);

  return {
    current,
    history,
    isInitialized,
    isPasting,
    isLoading,
    error,
    pasteShortcutDisplay: shortcut.display,
    pasteShortcutDescription: shortcut.description,
    save,
    saveText,
    paste,
    pasteEntry,
    removeEntry,
    clearHistory,
    getStats,
  };
}
