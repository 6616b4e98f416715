// The history and notes kept in step with the service, on the real program against the stand-in: a
// history edit made on the page reaches the service at the next push and survives the next pull, the
// sync socket opens from the webview without the token reaching the log file, a voice note spoken in
// the Fn-key notes mode (Alt held with Insert) is stored and sent, and a style chosen on "/style" is
// what the native side answers for its category.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile, holdAndSpeak, KeyDriver, MicFeed, queryDatabase, readTranscriptionRow } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, skip, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const NOTE_TEXT = 'Buy oat milk on the way home.';
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-sync-'));
let s;
const { waitFor } = pageWaits(() => s);
let standin;
let account;
let keys;
let mic;

const database = () => {
  const file = findFile(dataHome, 'voxlane.db');
  assert(file, 'no voxlane.db in the data folder');
  return file;
};
const serviceData = () => standin.data(account.user.id);
const serviceTranscription = async (id) => (await serviceData()).transcriptions.find((t) => t.id === id);
const cursor = (name) => s.call('db_get_setting', { key: `${name}_${account.user.id}` });
const marked = async (id) =>
  (await s.call('db_get_transcriptions_to_sync', { userId: account.user.id, limit: 500 })).some((row) => row.id === id);

// A new life of the home page: its automatic push and pull run once more. Resolves once both stored
// their cursors, that is once both ended.
async function homeSyncRun() {
  const before = [await cursor('last_sync_timestamp'), await cursor('last_pull_timestamp')];
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(async () => {
    const now = [await cursor('last_sync_timestamp'), await cursor('last_pull_timestamp')];
    return now[0] && now[1] && now[0] !== before[0] && now[1] !== before[1];
  }, "the home page's push and pull to end");
}

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  await standin.setScenario({ transcribe: { default: { text: NOTE_TEXT } } });
  account = await standin.account({ email: 'sync@example.com', onboarded: true });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    // Debug level: whatever the program logs at all reaches the file the token check reads.
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url, VOXLANE_LOG: 'debug' },
  });
  await s.switchTo('main');
  await signInAndReload(s, account, { page: 'HomePage' });
}

export async function after() {
  await mic?.stop();
  await keys?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('a history edit on the page reaches the service at the next push and survives the next pull', async () => {
  const id = 'sync-edit';
  const text = 'The draft goes out on Friday.';
  const edit = 'The draft goes out on Monday.';
  await s.call('db_save_transcription', { transcription: {
    id, user_id: account.user.id, raw_text: text, formatted_text: text, timestamp: new Date().toISOString(),
    duration_seconds: 2 } });
  await homeSyncRun();
  assertEqual((await serviceTranscription(id))?.formatted_text, text, 'the new row on the service');
  assert(!(await marked(id)), 'the sent row is still marked');

  const entry = `[data-transcription-id="${id}"]`;
  await waitFor(async () => (await s.browser.$(entry)).isExisting(), 'the row in the history');
  await (await s.browser.$(`${entry} button[aria-label="Edit"]`)).click();
  await (await s.browser.$(`${entry} textarea`)).setValue(edit);
  await (await s.browser.$(`//*[@data-transcription-id="${id}"]//button[normalize-space()="Save"]`)).click();
  await waitFor(async () => (await readTranscriptionRow(database(), id))?.edited_text === edit, 'the edit in the database');
  assert(await marked(id), 'the edited row carries no mark');
  assertEqual((await serviceTranscription(id)).edited_text ?? null, null, 'the service before the push');

  await homeSyncRun();
  assertEqual((await serviceTranscription(id)).edited_text, edit, 'the edit on the service after the push');
  assert(!(await marked(id)), 'the pushed edit is still marked');

  // The next pull asks from the last one's start less the overlap, so it brings this record back.
  const pullsBefore = (await standin.log()).filter((e) => e.kind === 'request' && e.path === '/api/transcriptions').length;
  await homeSyncRun();
  const pulls = (await standin.log()).filter((e) => e.kind === 'request' && e.path === '/api/transcriptions');
  assert(pulls.length > pullsBefore, 'no pull reached the service');
  const row = await readTranscriptionRow(database(), id);
  assertEqual([row.edited_text, row.formatted_text], [edit, text], 'the row after the pull');
  assert(!(await marked(id)), 'the pulled row is marked again');
});

test('the sync socket opens from the webview and the log file holds no token', async () => {
  const sockets = () => standin.request('GET', '/_standin/sync');
  const { opened } = await sockets();
  const handshakes = (await standin.log()).filter((e) => e.kind === 'handshake' && e.path === '/ws/sync').length;
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(async () => {
    const now = await sockets();
    return now.opened > opened && now.open >= 1;
  }, 'a sync socket opened by the new page');
  const handshake = (await standin.log()).filter((e) => e.kind === 'handshake' && e.path === '/ws/sync')[handshakes];
  assertEqual(handshake?.headers.origin, 'app://localhost', "the handshake's origin");
  // The page answers the service's ping on it.
  await standin.request('POST', '/_standin/sync/ping', { user_id: account.user.id });
  await standin.waitForLog((e) => e.kind === 'pong-message' && e.dir === 'in');

  const log = findFile(dataHome, 'voxlane.log');
  assert(log, 'the log file exists');
  const text = fs.readFileSync(log, 'utf8');
  for (const [what, secret] of [
    ['the access token', account.access_token],
    ['the refresh token', account.refresh_token],
    ["the access token's claims", account.access_token.split('.')[1]],
    ['the token as the socket address carries it', encodeURIComponent(account.access_token)],
  ])
    assert(!text.includes(secret), `${what} in the log`);
});

test('a voice note in the Fn-key notes mode becomes a note here and on the service', async () => {
  await s.navigate('app://localhost/', { page: 'HomePage' });
  const started = await s.invoke('fn_key_start');
  if (!started.ok && /not found/.test(started.error)) skip(`the Fn-key mode is not in this build (${started.error})`);
  assert(started.ok, `fn_key_start: ${started.error}`);
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
  try {
    await s.record('notes-transcription-complete');
    await holdAndSpeak({ keys, mic, say: 'buy oat milk on the way home', with: ['Alt_L'] });
    await s.waitForEvents('notes-transcription-complete', 1, 30000);
    let note;
    await waitFor(async () => {
      [note] = await queryDatabase(database(), 'SELECT * FROM notes WHERE user_id = @user AND content = @text',
        { user: account.user.id, text: NOTE_TEXT });
      return note?.synced_at;
    }, 'the note stored and marked sent');
    const sent = (await serviceData()).notes.filter((n) => n.content === NOTE_TEXT);
    assertEqual(sent.map((n) => n.id), [note.id], 'the note on the service');
    assertEqual((await s.call('db_get_notes', { userId: account.user.id })).map((n) => n.content), [NOTE_TEXT], 'the notes');
  } finally {
    await s.invoke('fn_key_stop');
  }
});

test('a style chosen on "/style" is what get_style_for_category answers', async () => {
  await s.navigate('app://localhost/style');
  const ready = () => s.execute(() => document.querySelector('[data-page="StylePage"]:not([data-loading])') !== null);
  await waitFor(ready, 'the style page loaded');
  for (const [tab, category, style] of [['Personal messages', 'personal', 'very_casual'], ['Email', 'email', 'excited']]) {
    await (await s.browser.$(`//button[@role="tab" and normalize-space()="${tab}"]`)).click();
    await (await s.browser.$(`button[data-style="${style}"]`)).click();
    await waitFor(async () => (await s.call('get_style_for_category', { category })) === style, `${style} for ${category}`);
  }
  // What the page shows after it loads again is what is stored.
  await s.navigate();
  await waitFor(ready, 'the style page loaded again');
  assertEqual(await s.execute(() => document.querySelector('button[data-style][aria-pressed="true"]')?.dataset.style), 'very_casual');
  assertEqual(await s.call('get_style_for_category', { category: 'work' }), 'formal', 'an untouched category');
});
