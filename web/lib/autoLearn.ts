// Learning words from the user's corrections. Two roads reach the dictionary's learn call: the native
// side's report that an inserted text was edited in another application (live: a duplicate window,
// the success sound, the notifier and `dictionary:word-learned`), and an edit of a stored
// transcription in the history (`learnFromTranscriptionEdit`: the call alone).
import { getDictionaryClient, type LearnResponse } from '../api/personalData';
import { playSuccessSound } from './audio/feedback';
import { analyzeEdit, type Correction } from './autoLearn/analyzeEdit';
import { emit, listen, type UnlistenFn } from './bridge';
import type { NativeEvents } from './desktopContract';

export type AutoLearnNotifier = (original: string, corrected: string) => void;
/** @deprecated the former name of `AutoLearnNotifier` */
export type CorrectionLearnedCallback = AutoLearnNotifier;

export const DUPLICATE_WINDOW_MS = 5000;

let notifier: AutoLearnNotifier | null = null;
let initialized = false;
let cleanup: (() => void) | null = null;
let pending: Promise<() => void> | null = null;
// "original:corrected" in lower case -> when that correction was last taken up (ms).
const recentCorrections = new Map<string, number>();

// Sets the function told about each word the live road learned; null clears it.
export function setAutoLearnNotifier(callback: AutoLearnNotifier | null | undefined) {
  notifier = callback ?? null;
}

/** @deprecated the former name of `setAutoLearnNotifier` */
export const setCorrectionLearnedCallback = setAutoLearnNotifier;

// Tells the notifier, when one is set, about a learned correction.
export function notifyCorrectionLearned(original: string, corrected: string) {
  notifier?.(original, corrected);
}

const percent = (value: number) => Math.round(value * 100);

// Records the correction's key unless it was taken up within the window; answers whether to send it.
function takeUp({ original, corrected }: Correction): boolean {
  const key = `${original.toLowerCase()}:${corrected.toLowerCase()}`;
  const now = Date.now();
  const last = recentCorrections.get(key);
  if (last !== undefined && now - last < DUPLICATE_WINDOW_MS) {
    console.log(`[AutoLearn] Skipping duplicate correction "${original}" -> "${corrected}" (${now - last}ms since)`);
    return false;
  }
  recentCorrections.set(key, now);
  for (const [other, at] of recentCorrections) if (now - at > DUPLICATE_WINDOW_MS) recentCorrections.delete(other);
  return true;
}

async function learnLive(correction: Correction) {
  const { original, corrected, confidence } = correction;
  try {
    const answer = await getDictionaryClient().learnFromCorrection({
      original_word: original,
      corrected_word: corrected,
      confidence,
    });
    if (!answer.learned) {
      console.log(`[AutoLearn] Correction not learned: ${answer.message}`);
      return;
    }
    playSuccessSound();
    notifyCorrectionLearned(original, corrected);
    emit('dictionary:word-learned', { original, corrected }).catch(() => {});
    console.log(`[AutoLearn] Learned "${original}" -> "${corrected}" (confidence: ${percent(confidence)}%)`);
  } catch (error) {
    console.error('[AutoLearn] API ERROR - Failed to learn correction:', error);
  }
}

async function onInsertionEdit(payload: NativeEvents['insertion-edit-detected']) {
  console.log('[AutoLearn] Insertion edit detected:', payload);
  const originalText = payload?.originalText ?? '';
  const finalText = payload?.finalText ?? '';
  console.log('[AutoLearn] Original text:', originalText);
  console.log('[AutoLearn] Final text:', finalText);
  const analysis = analyzeEdit(originalText, finalText);
  console.log('[AutoLearn] Analysis:', analysis);
  if (analysis.corrections.length === 0) {
    console.log('[AutoLearn] No valid corrections found, skipping');
    return;
  }
  // One after the other; the key is recorded before the call, so a twin arriving meanwhile is skipped.
  for (const correction of analysis.corrections) {
    if (takeUp(correction)) await learnLive(correction);
  }
}

function onInsertionTracked(payload: NativeEvents['text-insertion-tracked']) {
  console.log(`[AutoLearn] Text insertion tracked: ${String(payload?.text ?? '').slice(0, 50)}...`);
}

// The history's road: the learn calls carry the transcription's id; no window, sound or event.
export async function learnFromTranscriptionEdit(
  transcriptionId: string,
  previousText: string,
  newText: string,
): Promise<LearnResponse[]> {
  const { corrections } = analyzeEdit(previousText, newText);
  const answers: LearnResponse[] = [];
  for (const { original, corrected, confidence } of corrections) {
    try {
      answers.push(
        await getDictionaryClient().learnFromCorrection({
          original_word: original,
          corrected_word: corrected,
          confidence,
          transcription_id: transcriptionId,
        }),
      );
    } catch {
      // A failed call is left out of the answers.
    }
  }
  return answers;
}

function removeAll(removers: UnlistenFn[]) {
  for (const remove of removers) {
    try {
      remove();
    } catch {
      // Gone already.
    }
  }
}

async function register(): Promise<() => void> {
  console.log('[AutoLearn] Initializing auto-learning event listeners...');
  const removers: UnlistenFn[] = [];
  try {
    removers.push(await listen('insertion-edit-detected', (p: NativeEvents['insertion-edit-detected']) => void onInsertionEdit(p)));
    removers.push(await listen('text-insertion-tracked', onInsertionTracked));
  } catch (error) {
    removeAll(removers);
    throw error;
  }
  console.log('[AutoLearn] Event listeners initialized successfully');
  const remove = () => {
    console.log('[AutoLearn] Cleaning up event listeners...');
    removeAll(removers.splice(0));
    if (cleanup === remove) {
      cleanup = null;
      initialized = false;
    }
  };
  initialized = true;
  cleanup = remove;
  return remove;
}

// One registration at a time: while one is pending every call shares it; once in place, calls get
// its clean-up, and after the clean-up the next call registers anew.
export function initAutoLearn(): Promise<() => void> {
  if (initialized && cleanup) {
    console.log('[AutoLearn] Already initialized, returning existing cleanup');
    return Promise.resolve(cleanup);
  }
  pending ??= register().finally(() => {
    pending = null;
  });
  return pending;
}
