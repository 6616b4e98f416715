// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../../test/fakeDesktop';
import { mergePrivacyChoice, PRIVACY_SETTINGS_KEY, storePrivacyChoice } from './OnboardingPrivacyPage';

let rows: Map<string, string>;
beforeEach(() => {
  localStorage.clear();
  rows = serveLocalSettings(installFakeDesktop(), new Map(), 0);
});
afterEach(() => removeFakeDesktop());

it.each<[string, string | null, boolean, Record<string, unknown>]>([
  ['nothing stored', null, true, { contributeTrainingData: true }],
  ['other fields kept', '{"shareUsage":false,"contributeTrainingData":true,"v":2}', false, { shareUsage: false, contributeTrainingData: false, v: 2 }],
  ['unreadable', '{oops', true, { contributeTrainingData: true }],
  ['not an object', '[1,2]', false, { contributeTrainingData: false }],
  ['null', 'null', true, { contributeTrainingData: true }],
])('the choice merged into the stored record: %s', (_name, stored, choice, expected) => {
  expect(JSON.parse(mergePrivacyChoice(stored, choice))).toEqual(expected);
});

it('the privacy step keeps the fields of both stored records it does not know', async () => {
  localStorage.setItem(PRIVACY_SETTINGS_KEY, '{"localOnly":1,"contributeTrainingData":true}');
  rows.set(PRIVACY_SETTINGS_KEY, '{"fromSettingsPage":"yes","contributeTrainingData":true}');
  storePrivacyChoice(false);
  expect(JSON.parse(localStorage.getItem(PRIVACY_SETTINGS_KEY)!)).toEqual({ localOnly: 1, contributeTrainingData: false });
  await vi.waitFor(() =>
    expect(JSON.parse(rows.get(PRIVACY_SETTINGS_KEY)!)).toEqual({ fromSettingsPage: 'yes', contributeTrainingData: false }),
  );
});
