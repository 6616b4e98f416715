import { describe, expect, it } from 'vitest';
import { NO_AUDIO_TOAST, TOO_SHORT_TOAST } from './dictationToasts';
import { isDuplicateCompletion, queuesPendingAudio, refusedRecordingToast } from './recordingGuards';

describe('isDuplicateCompletion', () => {
  const at = 1_700_000_000_000;
  it.each<[string, boolean, number, number, boolean]>([
    ['the first recording', false, 0, at, false],
    ['999 ms after the last', false, at, at + 999, true],
    ['1000 ms after the last', false, at, at + 1000, false],
    ['at the same moment', false, at, at, true],
    ['while one is processed, long after', true, at, at + 60_000, true],
    ['while the first is processed', true, 0, at, true],
  ])('%s', (_what, isProcessing, lastCompleteAt, now, duplicate) => {
    expect(isDuplicateCompletion({ isProcessing, lastCompleteAt }, now)).toBe(duplicate);
  });
});

describe('refusedRecordingToast', () => {
  const audio = [0, 1, 2, 3];
  it.each<[string, Parameters<typeof refusedRecordingToast>[0], unknown]>([
    ['null audio', { audioData: null, durationMs: 3000 }, NO_AUDIO_TOAST],
    ['no audio field', { durationMs: 3000 }, NO_AUDIO_TOAST],
    ['empty audio', { audioData: [], durationMs: 3000 }, NO_AUDIO_TOAST],
    ['empty audio and too short', { audioData: [], durationMs: 10 }, NO_AUDIO_TOAST],
    ['199 ms', { audioData: audio, durationMs: 199 }, TOO_SHORT_TOAST],
    ['0 ms', { audioData: audio, durationMs: 0 }, TOO_SHORT_TOAST],
    ['200 ms', { audioData: audio, durationMs: 200 }, null],
    ['one byte, 60 s', { audioData: [7], durationMs: 60_000 }, null],
  ])('%s', (_what, result, toast) => {
    expect(refusedRecordingToast(result)).toBe(toast);
  });
});

describe('queuesPendingAudio', () => {
  it.each<[number, boolean, boolean]>([
    [200, true, false],
    [499, true, false],
    [500, true, true],
    [200, false, true],
    [499, false, true],
  ])('%d ms with native transcription %s: queued %s', (durationMs, native, queued) => {
    expect(queuesPendingAudio(durationMs, native)).toBe(queued);
  });
});
