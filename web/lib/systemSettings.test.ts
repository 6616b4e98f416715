// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  DEFAULT_SYSTEM_SETTINGS,
  readSystemSettings,
  serializeSystemSettings,
  updateCheckOptions,
  writeSystemSettings,
} from './systemSettings';

const ORDERED_DEFAULTS =
  '{"launchAtLogin":true,"showDictationBar":true,"showInDock":true,"showInMenuBar":true,"soundEffects":true,' +
  '"muteMusicDuringDictation":false,"autoDictionary":true,"smartFormatting":true,"emailSignatureDetection":false,' +
  '"betaUpdates":false}';

describe('reading system_settings', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['absent', null, false, {}, {}],
    ['not JSON', '{"betaUpdates":tru', true, {}, {}],
    ['a list', '[true]', true, {}, {}],
    ['null', 'null', true, {}, {}],
    ['a field', '{"betaUpdates":true}', true, { betaUpdates: true }, {}],
    ['a field of the wrong type', '{"soundEffects":"no","betaUpdates":1}', true, {}, {}],
    ['an unknown field', '{"future":{"a":1},"soundEffects":false}', true, { soundEffects: false }, { future: { a: 1 } }],
  ])('%s', (_, stored, isStored, fields, extra) => {
    if (stored !== null) localStorage.setItem('system_settings', stored);
    expect(readSystemSettings()).toEqual({ stored: isStored, settings: { ...DEFAULT_SYSTEM_SETTINGS, ...fields }, extra });
  });
});

describe('writing system_settings', () => {
  beforeEach(() => localStorage.clear());

  it('is compact JSON with the fields in their order, then the unknown ones', () => {
    expect(serializeSystemSettings({ ...DEFAULT_SYSTEM_SETTINGS })).toBe(ORDERED_DEFAULTS);
    // A record stored in another order with an unknown field comes back in the page's order.
    localStorage.setItem('system_settings', '{"future":7,"betaUpdates":true,"launchAtLogin":false}');
    const { settings, extra } = readSystemSettings();
    writeSystemSettings({ ...settings, soundEffects: false }, extra);
    expect(localStorage.getItem('system_settings')).toBe(
      ORDERED_DEFAULTS.replace('"launchAtLogin":true', '"launchAtLogin":false')
        .replace('"soundEffects":true', '"soundEffects":false')
        .replace('"betaUpdates":false}', '"betaUpdates":true,"future":7}'),
    );
  });
});

describe('the update channel', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['absent', null, {}],
    ['betaUpdates true', '{"betaUpdates":true}', { headers: { 'X-Update-Channel': 'beta' } }],
    ['betaUpdates false', '{"betaUpdates":false}', {}],
    ['betaUpdates "true"', '{"betaUpdates":"true"}', {}],
    ['unreadable', 'beta', {}],
  ])('%s', (_, stored, options) => {
    if (stored !== null) localStorage.setItem('system_settings', stored);
    expect(updateCheckOptions()).toEqual(options);
  });
});
