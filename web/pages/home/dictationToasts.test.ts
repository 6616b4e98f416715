// @vitest-environment jsdom
import type { TFunction } from 'i18next';
import { describe, expect, it } from 'vitest';
import i18n, { supportedLanguages } from '../../i18n';
import {
  NO_AUDIO_TOAST,
  NO_SPEECH_TOAST,
  TOO_SHORT_TOAST,
  retryToast,
  toastTexts,
  transcriptionErrorToast,
  type DictationToast,
} from './dictationToasts';

const keys = (toast: DictationToast) => [toast.type, toast.title, toast.description];

describe('transcriptionErrorToast', () => {
  it.each<[string, unknown[]]>([
    ['connection_failed', ['error', { key: 'connection.failed' }, { key: 'connection.couldNotConnect' }]],
    ['timeout', ['error', { key: 'common:transcription.timeout' }, { key: 'common:transcription.tryAgain' }]],
    ['audio_too_short', ['error', { key: 'recording.tooShort' }, { key: 'recording.holdLonger' }]],
    ['auth_error', ['error', { key: 'auth.sessionExpired', defaultValue: 'Session Expired' },
      { key: 'auth.pleaseRetry', defaultValue: 'Your session expired. Please try again.' }]],
    ['access_denied', ['error', { key: 'common:transcription.error' }, { text: 'Forbidden: <b>quota</b>' }]],
    ['', ['error', { key: 'common:transcription.error' }, { text: 'Forbidden: <b>quota</b>' }]],
    ['toString', ['error', { key: 'common:transcription.error' }, { text: 'Forbidden: <b>quota</b>' }]],
  ])('code %j', (code, expected) => {
    expect(keys(transcriptionErrorToast({ code, error: 'Forbidden: <b>quota</b>' }))).toEqual(expected);
  });
});

describe('the other toasts', () => {
  it.each<[string, DictationToast, unknown[]]>([
    ['no audio', NO_AUDIO_TOAST, ['error', { key: 'recording.noAudio' }, { key: 'recording.checkMicrophone' }]],
    ['too short', TOO_SHORT_TOAST, ['warning', { key: 'recording.tooShort' }, { key: 'recording.holdLonger' }]],
    ['no speech', NO_SPEECH_TOAST, ['warning', { key: 'common:noSpeech.title' }, { key: 'common:noSpeech.hint' }]],
    ['retry', retryToast({ attempt: 2, max_attempts: 3 }),
      ['info', { key: 'recording.takingLonger' }, { key: 'recording.retrying', values: { attempt: 2, maxAttempts: 3 } }]],
  ])('%s', (_what, toast, expected) => {
    expect(keys(toast)).toEqual(expected);
  });
});

describe('toastTexts', () => {
  const en = i18n.getFixedT('en');

  it.each<[string, DictationToast, string, string]>([
    ['timeout', transcriptionErrorToast({ code: 'timeout', error: 'x' }), 'Transcription timed out', 'Please try again'],
    ['access_denied', transcriptionErrorToast({ code: 'access_denied', error: 'Access denied: plan' }), 'Transcription failed',
      'Access denied: plan'],
    ['no speech', NO_SPEECH_TOAST, 'No speech detected', 'Check your microphone or try speaking louder'],
  ])('%s in English', (_what, toast, title, description) => {
    expect(toastTexts(en, toast)).toEqual({ type: toast.type, title, description });
  });

  it.each(supportedLanguages)('the session toast shows its default texts in %s', (language) => {
    expect(toastTexts(i18n.getFixedT(language), transcriptionErrorToast({ code: 'auth_error', error: 'x' }))).toEqual({
      type: 'error',
      title: 'Session Expired',
      description: 'Your session expired. Please try again.',
    });
  });

  it('passes the retry numbers and looks keys up in "home"', () => {
    const echo = ((key: string, options: object) => JSON.stringify([key, options])) as unknown as TFunction;
    expect(toastTexts(echo, retryToast({ attempt: 3, max_attempts: 3 })).description).toBe(
      JSON.stringify(['recording.retrying', { ns: 'home', attempt: 3, maxAttempts: 3 }]),
    );
  });
});
