// A newcomer's road on the real program against the local service, started as scripts/run starts it
// (service/lib/start.mjs, its state in the data folder's Voxlane/local-service): sign
// up with an address and the code the service prints, go through the onboarding to the end, hold
// Insert while the test microphone speaks into another window, and find the words there and in the
// history. Then both end and start again: still signed in, with the account, the dictation and a
// note on the program and on the service.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile, holdAndSpeak, KeyDriver, MicFeed, queryDatabase, startPasteTarget, wordsFound } from '../e2e/lib/dictation.mjs';
import { newcomerRoad } from '../e2e/lib/newcomer.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { defaultLocalDir, programEnvironment, startLocalService } from '../../service/lib/start.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const EMAIL = 'newcomer@example.com';
const SPOKEN = 'the weather is nice today';
const NOTE = 'Buy bread on the way home';
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-road-'));
const serviceDir = defaultLocalDir({ XDG_DATA_HOME: dataHome });
let service;
let printed = [];
let s;
const { waitFor, pathIs, shown, type } = pageWaits(() => s);
let keys;
let mic;
let target;
let userId;
let dictated;

const { signUp, onboard } = newcomerRoad(() => s);
const database = () => {
  const db = findFile(dataHome, 'voxlane.db');
  assert(db, 'no voxlane.db in the data folder');
  return db;
};

// The last lines of the program's log, for a failure's message.
function logTail(lines = 40) {
  const log = findFile(dataHome, 'voxlane.log');
  return log ? fs.readFileSync(log, 'utf8').split('\n').slice(-lines).join('\n') : '(no log)';
}

async function startBoth() {
  printed = [];
  service = await startLocalService({ dir: serviceDir, port: Number(process.env.VOXLANE_STANDIN_PORT), stderr: 'pipe', onLine: (line) => printed.push(line) });
  s = await startSession({ program: process.env.VOXLANE_BIN, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', ...programEnvironment(service) } });
  await s.switchTo('main');
}

async function stopBoth() {
  await s?.close();
  s = undefined;
  await service?.stop();
  service = undefined;
}

// The service's answer to the program's own access token (as the pages keep it).
async function serviceAnswer(route) {
  let tokens = await s.invoke('plugin:store|get', { path: '.auth.dat', key: 'tokens' });
  if (!tokens.ok) {
    await s.call('plugin:store|load', { path: '.auth.dat' });
    tokens = await s.invoke('plugin:store|get', { path: '.auth.dat', key: 'tokens' });
  }
  assert(tokens.ok && tokens.value?.accessToken, `no tokens in the program's store: ${JSON.stringify(tokens)}`);
  tokens = tokens.value;
  const res = await fetch(service.url + route, { headers: { authorization: `Bearer ${tokens.accessToken}` } });
  return { status: res.status, body: res.ok ? await res.json() : await res.text() };
}
const serviceHolds = async (route, text) => JSON.stringify((await serviceAnswer(route)).body).includes(text);

export async function before() {
  if (!process.env.VOXLANE_STANDIN_PORT) throw new Error('VOXLANE_STANDIN_PORT is not set');
  await startBoth();
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
}

export async function after() {
  await target?.stop();
  await mic?.stop();
  await keys?.stop();
  await stopBoth();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('sign up with the printed code, onboard to the end and dictate into another window', async () => {
  await signUp({ email: EMAIL, name: 'Ana', password: 'Newuser12', printedLines: () => printed });
  userId = await s.call('auth_get_user_id');
  await onboard();
  await waitFor(() => s.call('hotkey_is_registered'), 'the dictation hotkey');
  await waitFor(async () => (await serviceAnswer('/api/onboarding/status')).body.completed === true, 'the onboarding completed on the service');

  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Notes - Editor' });
  await target.activate();
  await s.record('native-transcription-complete');
  await holdAndSpeak({ keys, mic, say: SPOKEN });
  [dictated] = await s.waitForEvents('native-transcription-complete', 1, 60000).catch((e) => {
    throw new Error(`${e.message}\nthe program's log ends:\n${logTail()}\nthe service's errors: ${service.stderrText()}`);
  });
  const text = await target.waitForText((t) => t.trim().length > 0, 'the dictation in paste-target', 30000);
  assert(wordsFound(SPOKEN, text) >= 0.5, `paste-target holds ${JSON.stringify(text)}, too few of "${SPOKEN}"`);
  await waitFor(async () => (await queryDatabase(database(), 'SELECT id FROM transcriptions WHERE id = @id', { id: dictated.id })).length === 1,
    'the dictation in the history');
  await waitFor(() => serviceHolds('/api/transcriptions', dictated.id), "the dictation in the service's history");

  await s.navigate('app://localhost/notes', { page: 'NotesPage' });
  await type('textarea[placeholder="Type a note or use the mic to record..."]', NOTE);
  await (await shown('button[aria-label="Save note"]')).click();
  await waitFor(async () => (await queryDatabase(database(), 'SELECT id FROM notes WHERE content = @c', { c: NOTE })).length === 1, 'the saved note');
  await waitFor(() => serviceHolds('/api/notes', NOTE), 'the note on the service');
});

test('after both end and start again: still signed in, with the account, the dictation and the note', async () => {
  assert(userId && dictated, 'the first test did not get through');
  await stopBoth();
  await startBoth();
  await pathIs('/');
  assertEqual(await s.call('auth_is_authenticated'), true);
  assertEqual(await s.call('auth_get_user_id'), userId);
  await waitFor(async () => (await serviceAnswer('/auth/me')).status === 200, 'the account on the restarted service');
  const me = await serviceAnswer('/auth/me');
  assertEqual([me.body.id, me.body.email, me.body.name], [userId, EMAIL, 'Ana']);
  assert(await serviceHolds('/api/transcriptions', dictated.id), 'the service kept the dictation');
  assert(await serviceHolds('/api/notes', NOTE), 'the service kept the note');
  await s.navigate('app://localhost/notes', { page: 'NotesPage' });
  await waitFor(() => s.execute((note) => document.body.innerText.includes(note), NOTE), 'the note on the notes page');
  const rows = await queryDatabase(database(), 'SELECT formatted_text FROM transcriptions WHERE id = @id', { id: dictated.id });
  assertEqual(rows.length, 1, 'the history row');
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitFor(() => s.execute((t) => document.body.innerText.includes(t), rows[0].formatted_text), 'the dictation in the history on the home page');
});
