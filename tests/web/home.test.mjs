// The home page on the real program, against the stand-in service: "/" registers the dictation
// hotkey, a spoken dictation (speech into the test microphone, Insert held through XTest) lands in
// another window while the overlay follows it, the paste hotkey pastes it again and counts it, and
// after signing out the paste hotkey has nothing to paste.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile, holdAndSpeak, KeyDriver, MicFeed, readClipboard, readTranscriptionRow, startPasteTarget } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const SCRIPTED = 'Lunch is at noon today.';
const PASTE_KEYS = ['Control_L', 'Alt_L', 'v'];
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-home-'));
let s;
const { waitFor, pageShown } = pageWaits(() => s);
let standin;
let keys;
let mic;
let target;
let finished;

const pressPaste = async () => {
  for (const key of PASTE_KEYS) await keys.down(key);
  for (const key of [...PASTE_KEYS].reverse()) await keys.up(key);
};
const occurrences = (text) => text.split(SCRIPTED).length - 1;

let account;

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  await standin.setScenario({ transcribe: { default: { text: SCRIPTED } } });
  account = await standin.account({ email: 'home@example.com', onboarded: true });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  await signInAndReload(s, account, { page: 'HomePage' });
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
}

export async function after() {
  await target?.stop();
  await mic?.stop();
  await keys?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('"/" registers Insert as the dictation hotkey', async () => {
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(() => s.call('hotkey_is_registered'), 'the hotkey registered by the page');
  const settings = JSON.parse((await s.call('db_get_setting', { key: 'app_settings' })) ?? '{}');
  assertEqual(settings.hotkey?.hotkey, 'Insert');
});

test('a spoken dictation lands in the focused window while the overlay follows its states', async () => {
  await s.switchTo('overlay');
  await s.record('overlay:recording-state');
  await s.switchTo('main');
  await s.record('native-transcription-complete');
  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Notes - Editor' });
  await target.activate();
  await holdAndSpeak({ keys, mic, say: 'lunch is at noon today' });
  [finished] = await s.waitForEvents('native-transcription-complete', 1, 30000);
  await target.waitForText((text) => occurrences(text) === 1, 'the dictation in paste-target');
  // On the native path the release itself sends no "processing": the transcription flow drives the
  // overlay from there and ends it with "done".
  await s.switchTo('overlay');
  let states = [];
  await waitFor(async () => {
    states = (await s.recorded('overlay:recording-state')).map((payload) => payload.state);
    return states.includes('done');
  }, 'the overlay\'s "done"');
  await s.switchTo('main');
  assert(states.indexOf('recording') >= 0 && states.indexOf('recording') < states.indexOf('done'), `the overlay's states: ${states}`);
});

test('Ctrl+Alt+V pastes the same text again and counts the paste', async () => {
  await target.activate();
  await s.record('voxlane-clipboard-pasted');
  await pressPaste();
  await s.waitForEvents('voxlane-clipboard-pasted', 1, 20000);
  await target.waitForText((text) => occurrences(text) === 2, 'the second copy in paste-target');
  const db = findFile(dataHome, 'voxlane.db');
  assert(db, 'no voxlane.db in the data folder');
  await waitFor(async () => (await readTranscriptionRow(db, finished.id))?.paste_count === 1, 'the paste count of the row');
});

test('the history lists rows of the real database, its search keeps every key typed at a person\'s pace, also while a sync renews the list, and Copy fills the CLIPBOARD', async () => {
  const when = new Date().toISOString();
  const rows = [
    ['hist-mail', 'Lunch moved to one.', { app_name: 'Thunderbird', window_title: 'Inbox' }],
    ['hist-code', 'Rename the parser.', { app_name: 'code', window_title: 'parser.ts - Editor' }],
  ];
  for (const [id, text, context] of rows)
    await s.call('db_save_transcription', { transcription: {
      id, user_id: account.user.id, raw_text: text, formatted_text: text, timestamp: when, duration_seconds: 2,
      app_context: JSON.stringify(context) } });
  await s.navigate('app://localhost/', { page: 'HomePage' });
  const listed = () => s.execute(() => [...document.querySelectorAll('[data-transcription-id]')].map((el) => el.dataset.transcriptionId));
  await waitFor(async () => {
    const ids = await listed();
    return ids.includes('hist-mail') && ids.includes('hist-code');
  }, 'both rows listed');
  const historyKey = () => s.execute(() => document.querySelector('[data-history-list]')?.dataset.historyKey);
  const boxText = () => s.execute(() => document.querySelector('input[aria-label="Search transcriptions or apps..."]')?.value ?? null);
  // Another device's dictation, announced on the sync socket: the page fetches it and renews its list.
  const syncLands = async (id) => {
    const response = await fetch(new URL('/api/transcriptions/sync', standin.url), {
      method: 'POST',
      headers: { Authorization: `Bearer ${account.access_token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ transcriptions: [{ id, raw_text: 'from the phone', formatted_text: 'From the phone.', timestamp: when, duration_seconds: 1, source: 'mobile' }] }),
    });
    assertEqual(response.status, 200);
    await fetch(new URL('/_standin/sync/send', standin.url), {
      method: 'POST', body: JSON.stringify({ user_id: account.user.id, message: { type: 'transcription_created', id } }) });
  };
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Key by key, a person's pauses between them (ms); `sync` after that many keys.
  const cases = [
    ['thunderbird', [60], 'hist-mail'],
    ['parser', [400], 'hist-code'],
    ['thunderbird', [50, 120, 400, 260, 90, 330, 60, 400, 180, 70], 'hist-mail', { sync: 3 }],
  ];
  for (const [word, pauses, found, { sync } = {}] of cases) {
    const box = await s.browser.$('input[aria-label="Search transcriptions or apps..."]');
    await box.click();
    await s.browser.keys('Escape');
    await waitFor(async () => (await boxText()) === '', 'an empty search box');
    const before = await historyKey();
    for (let i = 0; i < word.length; i++) {
      if (i === sync) await syncLands('hist-phone');
      await s.browser.keys(word[i]);
      await pause(pauses[i % pauses.length]);
    }
    if (sync !== undefined) await waitFor(async () => (await historyKey()) !== before, 'the list renewed by the sync');
    await waitFor(async () => {
      const ids = await listed();
      return ids.length === 1 && ids[0] === found;
    }, `"${word}" finding ${found}`);
    assertEqual(await boxText(), word, `the search box after "${word}"`);
  }
  await waitFor(() => s.execute(() => {
    const button = document.querySelector('[data-transcription-id="hist-mail"] button[aria-label="Copy"]');
    button?.click();
    return Boolean(button);
  }), 'the Copy button');
  await waitFor(async () => (await readClipboard()) === 'Lunch moved to one.', 'the text on the CLIPBOARD');
});

test('after signing out Ctrl+Alt+V pastes nothing', async () => {
  await s.navigate('app://localhost/settings/account');
  await pageShown('AccountSettingsPage');
  await (await s.browser.$('//button[normalize-space()="Log out"]')).click();
  await waitFor(async () => (await s.call('auth_is_authenticated')) === false, 'the native side signed out');
  await target.activate();
  await s.record('voxlane-clipboard-empty');
  await pressPaste();
  await s.waitForEvents('voxlane-clipboard-empty', 1, 20000);
  assertEqual(occurrences(await target.text()), 2);
});
