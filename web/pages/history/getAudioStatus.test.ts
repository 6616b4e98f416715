import { describe, expect, it } from 'vitest';
import { useTimeZone } from '../../test/timeZone';
import { getAudioStatus, type AudioFields, type AudioStatus } from './getAudioStatus';

// A zone well away from UTC, so an expiry read as local time would be hours off.
useTimeZone('America/Los_Angeles');

const NOW = Date.parse('2026-03-16T12:00:00Z');
const STORED = 'https://storage.example/audio/abc.wav';

const none: AudioStatus = {
  hasAudio: false,
  downloadEnabled: false,
  retryEnabled: false,
  disabledTooltip: 'No audio available',
};
const deleted: AudioStatus = {
  hasAudio: false,
  downloadEnabled: false,
  retryEnabled: false,
  disabledTooltip: 'Audio deleted after 14 days',
};
const available: AudioStatus = { hasAudio: true, downloadEnabled: true, retryEnabled: true };
const expiresIn = (days: number): AudioStatus => ({ ...available, expiresInDays: days });

describe('getAudioStatus', () => {
  it.each<[string, AudioFields, AudioStatus]>([
    ['no path', {}, none],
    ['a null path', { audio_file_path: null, audio_expires_at: '2026-03-20 00:00:00' }, none],
    ['an empty path', { audio_file_path: '' }, none],
    [
      'a local recording, whatever the other fields say',
      {
        audio_file_path: 'local://abc',
        audio_expires_at: '2026-03-01 00:00:00',
        audio_deleted_at: '2026-03-02 00:00:00',
      },
      available,
    ],
    [
      'a deleted recording',
      { audio_file_path: STORED, audio_deleted_at: '2026-03-02 00:00:00', audio_expires_at: '2026-03-30' },
      deleted,
    ],
    ['a stored recording without expiry', { audio_file_path: STORED }, available],
    ['an empty deletion mark', { audio_file_path: STORED, audio_deleted_at: '' }, available],
    ['an unreadable expiry', { audio_file_path: STORED, audio_expires_at: 'soon' }, available],
  ])('%s', (_, record, status) => {
    expect(getAudioStatus(record, NOW)).toEqual(status);
  });

  describe('days left, rounded up, with the expiry read as UTC in either stored form', () => {
    it.each<[string, AudioStatus]>([
      ['2026-03-18 13:00:00', expiresIn(3)],
      ['2026-03-18T13:00:00Z', expiresIn(3)],
      ['2026-03-18T13:00:00.000Z', expiresIn(3)],
      // Read as Los Angeles time, these two would be 3 days and 6 hours ahead.
      ['2026-03-19 11:00:00', expiresIn(3)],
      ['2026-03-19T11:00:00', expiresIn(3)],
      ['2026-03-18T14:00:00+01:00', expiresIn(3)],
      ['2026-03-19 12:00:00', expiresIn(3)],
      ['2026-03-19 12:00:01', expiresIn(4)],
      ['2026-03-21 12:00:00', expiresIn(5)],
      ['2026-03-16 12:00:01', expiresIn(1)],
      ['2026-03-16 12:00:00', deleted],
      ['2026-03-16 11:59:59', deleted],
      ['2026-03-10T00:00:00Z', deleted],
    ])('expiry %s', (expiresAt, status) => {
      expect(getAudioStatus({ audio_file_path: STORED, audio_expires_at: expiresAt }, NOW)).toEqual(status);
    });
  });
});
