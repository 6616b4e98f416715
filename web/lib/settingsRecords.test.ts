// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../test/fakeDesktop';
import { withChange, DEFAULT_EXPERIMENTAL_SETTINGS } from '../pages/settings/ExperimentalSettingsPage';
import { DEFAULT_PRIVACY_SETTINGS } from '../pages/settings/PrivacySettingsPage';
import { DEFAULT_RETENTION_SETTINGS } from './retentionSettings';
import { parseExcludedPaths } from './vibeCoding';
import { loadRecords, overlayStored, retentionKey, storeRecord } from './settingsRecords';

let desktop: FakeDesktop;
let rows: Map<string, string>;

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

describe('record writing', () => {
  it.each([
    ['nothing stored', null, '{"audio_retention":"0","text_retention":"never"}'],
    ['an empty text', '', '{"audio_retention":"0","text_retention":"never"}'],
    ['fields out of order with an unknown one', '{"extra":[1],"text_retention":"1w","audio_retention":"2d"}',
      '{"audio_retention":"0","text_retention":"1w","extra":[1]}'],
    ['a JSON null', 'null', '{"audio_retention":"0","text_retention":"never"}'],
  ])('%s: compact JSON, the known fields first in their order, unknown ones kept', async (_what, text, written) => {
    if (text !== null) rows.set('retention_settings_u1', text);
    const [loaded] = await loadRecords<[typeof DEFAULT_RETENTION_SETTINGS]>(
      [{ key: retentionKey('u1'), defaults: DEFAULT_RETENTION_SETTINGS }], 'test');
    storeRecord(retentionKey('u1'), { ...loaded, audio_retention: '0' }, 'test');
    expect(localStorage.getItem('retention_settings_u1')).toBe(written);
    await vi.waitFor(() => expect(rows.get('retention_settings_u1')).toBe(written));
  });

  it('writes local storage before the database answers, and a failing database write changes nothing shown', async () => {
    desktop.script('db_set_setting', { error: 'Failed to set setting: disk full', delayMs: 50 });
    storeRecord('privacy_settings', { contributeTrainingData: false }, 'test');
    expect(localStorage.getItem('privacy_settings')).toBe('{"contributeTrainingData":false}');
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalled());
  });

  it('names the retention record by the user, or by no one', () => {
    expect([retentionKey('user-7'), retentionKey(null), retentionKey('')]).toEqual(['retention_settings_user-7', 'retention_settings', 'retention_settings']);
  });
});

describe('loading', () => {
  it('reads every record from local storage when one database read fails or holds no JSON, damaged copies giving the defaults', async () => {
    rows.set('privacy_settings', '{"contributeTrainingData":false}');
    rows.set('retention_settings', '{not json');
    localStorage.setItem('privacy_settings', '{"contributeTrainingData":true,"x":1}');
    localStorage.setItem('retention_settings', '[1,2]');
    const loaded = await loadRecords<[typeof DEFAULT_PRIVACY_SETTINGS, typeof DEFAULT_RETENTION_SETTINGS]>(
      [
        { key: 'privacy_settings', defaults: DEFAULT_PRIVACY_SETTINGS },
        { key: 'retention_settings', defaults: DEFAULT_RETENTION_SETTINGS },
      ],
      'test',
    );
    expect(loaded).toEqual([{ contributeTrainingData: true, x: 1 }, DEFAULT_RETENTION_SETTINGS]);
  });

  it('throws on a stored text that is not JSON, so that the caller falls back', () => {
    expect(() => overlayStored(DEFAULT_PRIVACY_SETTINGS, '{')).toThrow();
  });
});

describe('the experimental invariant and the excluded paths', () => {
  it('turns every feature off with the master switch and leaves the rest alone', () => {
    const on = { ...DEFAULT_EXPERIMENTAL_SETTINGS, betaFeaturesEnabled: true, quickInsert: true, commandMode: true, other: 'x' };
    expect(withChange(on, 'betaFeaturesEnabled', false)).toEqual({ ...DEFAULT_EXPERIMENTAL_SETTINGS, other: 'x' });
    expect(withChange(on, 'quickInsert', false)).toEqual({ ...on, quickInsert: false });
  });

  it.each([
    [null, 6],
    ['', 6],
    ['[]', 0],
    ['["vendor"]', 1],
  ])('%j gives %i directories', (text, count) => expect(parseExcludedPaths(text)).toHaveLength(count));

  it.each(['{', '{"a":1}', '[1]'])('%j throws', (text) => expect(() => parseExcludedPaths(text)).toThrow());
});
