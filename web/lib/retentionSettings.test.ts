// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../test/fakeDesktop';
import { AUDIO_RETENTION_CHOICES, TEXT_RETENTION_CHOICES } from '../pages/settings/PrivacySettingsPage';
import {
  DEFAULT_RETENTION_SETTINGS,
  audioRetentionDays,
  deletesTextImmediately,
  isAudioPrivacyMode,
  loadRetentionSettings,
  retentionSettingsFrom,
  type RetentionSettings,
} from './retentionSettings';
import { retentionKey, storeRecord } from './settingsRecords';

describe('audioRetentionDays', () => {
  // Every value the privacy settings offer, for audio and for text.
  const offered: Record<string, number> = {
    '0': 0, '1d': 1, '2d': 2, '3d': 3, '4d': 4, '5d': 5, '6d': 6, '1w': 7, '2w': 14, '14d': 14, '3w': 21,
    '1mo': 30, '2mo': 60, '3mo': 90, never: 14,
  };

  it('covers every offered choice', () => {
    expect(Object.keys(offered).sort()).toEqual([...new Set([...AUDIO_RETENTION_CHOICES, ...TEXT_RETENTION_CHOICES])].sort());
  });

  it.each(Object.entries(offered))('offered %s gives %d days', (text, days) => {
    expect(audioRetentionDays(text)).toBe(days);
  });

  it.each([
    ['0d', 0], ['007d', 7], ['10w', 70], ['12mo', 360], ['365d', 365],
    // anything else is 14 days
    ['14', 14], ['', 14], ['2W', 14], ['2 w', 14], [' 2w', 14], ['2w ', 14], ['1d\n', 14], ['1y', 14], ['1m', 14],
    ['-1d', 14], ['1.5d', 14], ['d', 14], ['mo', 14], ['1dd', 14], ['00', 14], ['NEVER', 14], ['\u0662d', 14],
  ])('%j gives %d days', (text, days) => {
    expect(audioRetentionDays(text)).toBe(days);
  });
});

describe('retentionSettingsFrom', () => {
  it.each<[string, unknown, RetentionSettings]>([
    ['nothing stored (the empty default)', {}, { audio_retention: '14d', text_retention: 'never' }],
    ['both fields', { audio_retention: '0', text_retention: '0' }, { audio_retention: '0', text_retention: '0' }],
    ['one field', { text_retention: '1w' }, { audio_retention: '14d', text_retention: '1w' }],
    ['an unknown field', { extra: [1], audio_retention: '2d' }, { audio_retention: '2d', text_retention: 'never', extra: [1] }],
    ['fields that are no text', { audio_retention: 0, text_retention: null }, { audio_retention: '14d', text_retention: 'never' }],
    ['an array', ['0', '0'], { audio_retention: '14d', text_retention: 'never' }],
    ['a number', 0, { audio_retention: '14d', text_retention: 'never' }],
    ['a text', '0', { audio_retention: '14d', text_retention: 'never' }],
    ['null', null, { audio_retention: '14d', text_retention: 'never' }],
  ])('%s', (_what, stored, expected) => {
    expect(retentionSettingsFrom(stored)).toEqual(expected);
  });

  it('keeps a stored "__proto__" key as a plain field and leaves the defaults untouched', () => {
    const settings = retentionSettingsFrom(JSON.parse('{"__proto__":{"text_retention":"0"}}'));
    expect(settings.text_retention).toBe('never');
    expect(Object.getPrototypeOf(settings)).toBe(Object.prototype);
    expect(DEFAULT_RETENTION_SETTINGS).toEqual({ audio_retention: '14d', text_retention: 'never' });
  });
});

describe('loadRetentionSettings', () => {
  let desktop: FakeDesktop;
  let rows: Map<string, string>;
  const held: RetentionSettings = { audio_retention: '1d', text_retention: '0' };

  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.clear();
    desktop = installFakeDesktop();
    rows = serveLocalSettings(desktop);
  });
  afterEach(() => {
    removeFakeDesktop();
    vi.restoreAllMocks();
  });

  it('reads what the privacy settings stored for this user', async () => {
    storeRecord(retentionKey('u1'), { audio_retention: '0', text_retention: '3mo' }, 'test');
    storeRecord(retentionKey('u2'), { audio_retention: '2w', text_retention: '0' }, 'test');
    await vi.waitFor(() => expect(rows.size).toBe(2));
    expect(await loadRetentionSettings('u1')).toEqual({ audio_retention: '0', text_retention: '3mo' });
    expect(await loadRetentionSettings('u2', held)).toEqual({ audio_retention: '2w', text_retention: '0' });
  });

  it.each<[string, string | undefined, RetentionSettings]>([
    ['nothing stored', undefined, DEFAULT_RETENTION_SETTINGS],
    ['a text that is no JSON', '{"audio_retention":"0"', DEFAULT_RETENTION_SETTINGS],
    ['an empty text', '', DEFAULT_RETENTION_SETTINGS],
    ['JSON null', 'null', DEFAULT_RETENTION_SETTINGS],
    ['a JSON array', '["0"]', DEFAULT_RETENTION_SETTINGS],
    ['a damaged field', '{"audio_retention":7,"text_retention":"0"}', { audio_retention: '14d', text_retention: '0' }],
  ])('%s reads as the defaults, not as what was held', async (_what, text, expected) => {
    if (text !== undefined) rows.set('retention_settings_u1', text);
    expect(await loadRetentionSettings('u1', held)).toEqual(expected);
  });

  it('keeps what was held when the read fails', async () => {
    desktop.respond('db_get_setting', () => {
      throw 'Failed to acquire database lock: poisoned';
    });
    await expect(loadRetentionSettings('u1', held)).resolves.toBe(held);
    await expect(loadRetentionSettings('u1')).resolves.toEqual(DEFAULT_RETENTION_SETTINGS);
    expect(console.warn).toHaveBeenCalled();
  });

  it.each([null, undefined, ''])('with user id %j reads nothing and gives the defaults', async (userId) => {
    rows.set('retention_settings', '{"text_retention":"0"}');
    rows.set('retention_settings_', '{"text_retention":"0"}');
    expect(await loadRetentionSettings(userId, held)).toEqual(DEFAULT_RETENTION_SETTINGS);
    expect(desktop.calls).toEqual([]);
  });
});

describe('the rules read from the settings', () => {
  it.each<[string, string, string | null, boolean, boolean]>([
    ['0', '0', 'u1', true, true],
    ['0', 'never', 'u1', true, false],
    ['14d', '0', 'u1', false, true],
    ['0d', '0d', 'u1', false, false],
    ['never', '0', null, false, false],
    ['never', '0', '', false, false],
  ])('audio %j, text %j, user %j: privacy mode %s, text deleted at once %s', (audio, text, userId, privacy, deletes) => {
    const settings = { audio_retention: audio, text_retention: text };
    expect(isAudioPrivacyMode(settings)).toBe(privacy);
    expect(deletesTextImmediately(settings, userId)).toBe(deletes);
  });
});
