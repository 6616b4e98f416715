// Native dictation end to end: the real program signed in with a stand-in token, the default
// dictation hotkey registered, speech from the test microphone while Insert is held, and the text
// landing in another application's window (paste-target), with the saved row in the real database
// and the road's events in the main page. The stand-in answers at once with a scripted sentence
// (cases 1 and 2) or recognises the speech itself (case 3).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../lib/driver.mjs';
import { assert, assertEqual, skip, test } from '../lib/runner.mjs';
import {
  activeWindow,
  clearRoad,
  describeRoad,
  findFile,
  holdAndSpeak,
  KeyDriver,
  MicFeed,
  queryDatabase,
  readClipboard,
  readTranscriptionRow,
  recordRoad,
  roadEvents,
  setClipboard,
  startPasteTarget,
  waitFor,
  waitForRoad,
  watchActiveWindow,
  wordsFound,
} from '../lib/dictation.mjs';
import { linesIn, LogKeeper, tokenLeaks } from '../lib/token_leaks.mjs';
import { launchStandin } from '../../standin/lib/harness.mjs';

const SCRIPTED = 'Meet me at the station at noon.';
const USER = 'e2e-dictation-user';
const KNOWN_CLIPBOARD = 'the user copied this before dictating';
const RFC3339_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?\+00:00$/;

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-dictation-'));
let standin;
let recognizeRefused = null;
let s;
let target;
let mic;
let keys;
let token;
const kept = new LogKeeper();

async function launchRecognizingStandin() {
  try {
    return await launchStandin({ args: ['--recognize'] });
  } catch (e) {
    // The stand-in refuses the flag with the missing programs or models; everything else is a fault.
    const reason = /--recognize needs[^\n]*/.exec(e.message);
    if (!reason) throw e;
    recognizeRefused = reason[0];
    return launchStandin();
  }
}

// The stand-in with an empty log and this scenario, its attempts counted from 1.
async function freshStandin(scenario) {
  await standin.reset();
  await standin.setScenario(scenario);
}

const label = (e) => (e.payload && e.payload.state ? `${e.event} ${e.payload.state}` : e.event);
const sessionsAt = (log) => log.filter((e) => e.kind === 'handshake' && e.path === '/ws/transcribe');

// One dictation: the text goes into paste-target; returns the key driver's times, the events up to
// the overlay's "hidden" after the result, and the stand-in's log.
async function dictate({ say, expectText }) {
  const before = target.text();
  await target.activate();
  const watcher = watchActiveWindow();
  await watcher.ready;
  const held = await holdAndSpeak({ keys, mic, say });
  const text = await target
    .waitForText((t) => t.length > before.length && t.endsWith(' '), 'the dictation to reach paste-target', 30000)
    .catch(async (e) => {
      throw new Error(`${await brokenStep()} (${e.message})`);
    });
  if (expectText !== undefined) assertEqual(text, before + expectText, 'step "text in the target"');
  const events = await waitForRoad(
    s,
    (evs) => {
      const complete = evs.findIndex((e) => e.event === 'native-transcription-complete');
      return complete >= 0 && evs.slice(complete).some((e) => label(e) === 'overlay:recording-state hidden');
    },
    'step "result events": native-transcription-complete, then the overlay\'s "done" and "hidden"',
  );
  const log = await standin.log();
  return { held, text: text.slice(before.length), events, log, watcher };
}

// Ends the watch of the active window, which must have stayed on paste-target throughout.
async function checkFocus(watcher) {
  const active = await watcher.stop();
  assert(active.every((w) => w === target.windowId),
    `step "focus": paste-target stayed active, but _NET_ACTIVE_WINDOW was ${active.map((w) => w.toString(16)).join(', ')}`);
}

// Names the first step of the road that left no trace, for a dictation that never arrived.
async function brokenStep() {
  const events = await roadEvents(s);
  const seen = (name) => events.some((e) => e.event === name);
  const log = await standin.log();
  const trace = `events: ${describeRoad(events) || 'none'}`;
  if (!seen('hotkey-down')) return `step "press": no hotkey-down; ${trace}`;
  if (!seen('native-recording-complete')) return `step "release": no native-recording-complete; ${trace}`;
  if (sessionsAt(log).length === 0) return `step "session": no session at the stand-in; ${trace}`;
  if (!seen('native-transcription-complete')) return `step "result": no native-transcription-complete; ${trace}`;
  return `step "text in the target": the text is not in paste-target; ${trace}`;
}

// The checks every dictation shares: the events' payloads, the row, the stand-in's one session.
async function checkDictation({ events, log, text }, { hotkey, userId }) {
  const down = events.find((e) => e.event === 'hotkey-down');
  const up = events.find((e) => e.event === 'hotkey-up');
  assertEqual([down?.payload.eventType, down?.payload.hotkey], ['hotkey-down', hotkey], 'step "press": hotkey-down');
  assertEqual([up?.payload.eventType, up?.payload.hotkey], ['hotkey-up', hotkey], 'step "release": hotkey-up');
  for (const bad of ['transcription-retry', 'native-transcription-error', 'no-speech-detected', 'clipboard-fallback-used',
    'overlay:toast', 'token-refresh-needed', 'hotkey-double-tap'])
    assert(!events.some((e) => e.event === bad), `step "result": unexpected ${bad} in ${describeRoad(events)}`);
  assert(events.filter((e) => e.event === 'hotkey-down').length === 1, `step "press": one hotkey-down in ${describeRoad(events)}`);

  const sessions = sessionsAt(log);
  assertEqual(sessions.length, 1, 'step "session": sessions at the stand-in');
  const audio = log.filter((e) => e.kind === 'binary' && e.dir === 'in' && e.step === 'audio');
  const recorded = events.find((e) => e.event === 'native-recording-complete');
  assert(recorded, `step "release": no native-recording-complete in ${describeRoad(events)}`);
  assertEqual(audio.map((e) => e.length), [recorded.payload.audioLength],
    'step "session": the stand-in\'s one binary frame has the recording\'s length');
  assert(recorded.payload.durationMs > 500, `step "release": a recording of ${recorded.payload.durationMs} ms`);
  assertEqual(log.filter((e) => e.kind === 'violation'), [], 'step "session": violations logged by the stand-in');

  const complete = events.find((e) => e.event === 'native-transcription-complete').payload;
  assertEqual([complete.text + ' ', complete.insertionMethod], [text, 'direct_typing'],
    'step "result": native-transcription-complete');
  const db = findFile(dataHome, 'voxlane.db');
  assert(db, 'step "row": no voxlane.db in the data folder');
  const row = await readTranscriptionRow(db, complete.id);
  assert(row, `step "row": no row with the event's id ${complete.id}`);
  assertEqual(
    { formatted_text: row.formatted_text, insertion_method: row.insertion_method, user_id: row.user_id },
    { formatted_text: complete.text, insertion_method: 'direct_typing', user_id: userId },
    'step "row"',
  );
  assert(RFC3339_UTC.test(row.timestamp), `step "row": timestamp ${row.timestamp} is not RFC 3339 with +00:00`);
  assertEqual(row.created_at, row.timestamp, 'step "row": created_at');
  assertEqual(complete.timestamp, row.timestamp, 'step "row": the event\'s timestamp');
  return { complete, row };
}

export async function before() {
  standin = await launchRecognizingStandin();
  await standin.setScenario({ transcribe: { default: { text: SCRIPTED } } });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  // The overlay's page loads after the main page: both windows are up once it has the bridge.
  await s.switchTo('overlay');
  await s.switchTo('main');
  await kept.watchPages(s);
  // As the sign-in and settings pages will: the token, then the default dictation hotkey.
  token = await standin.token(USER);
  await s.call('auth_set_token', { token });
  assertEqual(await s.call('auth_get_user_id'), USER);
  const config = await s.call('hotkey_get_default');
  assertEqual(config.hotkey, 'Insert');
  await s.call('hotkey_register', { config });
  await recordRoad(s);
  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Meeting notes - Editor' });
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
}

export async function after() {
  await keys?.stop();
  await mic?.stop();
  await target?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('the dictation hotkey: held Insert and speech give the scripted text in the window in front', async () => {
  await freshStandin({ transcribe: { default: { text: SCRIPTED } } });
  await clearRoad(s);
  await setClipboard(KNOWN_CLIPBOARD);
  await target.activate();
  assertEqual(await activeWindow(), target.windowId, 'step "front": paste-target is the active window');

  const d = await dictate({ say: 'meet me at the station at noon', expectText: `${SCRIPTED} ` });
  await checkDictation(d, { hotkey: 'Insert', userId: USER });

  // The press with its repeat 300 ms later, the release, then the result's events.
  assertEqual(d.events.map(label), [
    'overlay:recording-state recording',
    'overlay:auth-status',
    'hotkey-down',
    'overlay:recording-state recording',
    'overlay:auth-status',
    'native-recording-complete',
    'hotkey-up',
    'text-insertion-tracked',
    'native-transcription-complete',
    'overlay:recording-state done',
    'overlay:recording-state hidden',
  ], 'step "events": the order');
  assert(d.events.filter((e) => e.event === 'overlay:auth-status').every((e) => e.payload.isAuthenticated === true),
    'step "press": overlay:auth-status signed in');

  await waitFor(async () => (await readClipboard()) === KNOWN_CLIPBOARD,
    'step "clipboard restore": the known text back on the clipboard', 15000).catch(async (e) => {
    throw new Error(`${e.message}; the clipboard holds ${JSON.stringify(await readClipboard())}`);
  });
  await checkFocus(d.watcher);
});

test('the Fn-key mode takes Insert first: one dictation per hold, hotkey "Fn"', async () => {
  const started = await s.invoke('fn_key_start');
  if (!started.ok && /not found/.test(started.error)) skip(`the Fn-key mode is not in this build (${started.error})`);
  assert(started.ok, `step "fn_key_start": ${started.error}`);
  try {
    await freshStandin({ transcribe: { default: { text: SCRIPTED } } });
    await clearRoad(s);
    const rowsBefore = await countRows();
    const d = await dictate({ say: 'meet me at the station at noon', expectText: `${SCRIPTED} ` });
    await checkDictation(d, { hotkey: 'Fn', userId: USER });
    const order = d.events.map(label);
    const at = (name) => order.indexOf(name);
    assert(at('hotkey-down') >= 0 && at('hotkey-down') < at('hotkey-up'), `step "events": ${order.join(', ')}`);
    assert(at('overlay:recording-state processing') > at('native-recording-complete') &&
      at('overlay:recording-state processing') < at('native-transcription-complete'),
      `step "events": "processing" before the result events in ${order.join(', ')}`);
    assertEqual(order.filter((n) => n === 'native-transcription-complete').length, 1, 'step "events": results');
    assertEqual(await countRows(), rowsBefore + 1, 'step "row": new rows');
    // The registered hotkey stayed silent: its press would have sent its own hotkey-down at once.
    assert(!d.events.some((e) => e.event === 'hotkey-down' && e.payload.hotkey === 'Insert'),
      `step "press": the dictation hotkey answered too: ${describeRoad(d.events)}`);
    await checkFocus(d.watcher);
  } finally {
    await s.invoke('fn_key_stop');
  }
});

test('real recognition: the stand-in hears the spoken sentence and the text lands leniently', async () => {
  if (recognizeRefused) skip(`the stand-in refused --recognize: ${recognizeRefused}`);
  await freshStandin({ transcribe: { default: {} } });
  await clearRoad(s);
  const spoken = 'the weather is nice today';
  const d = await dictate({ say: spoken });
  await checkDictation(d, { hotkey: 'Insert', userId: USER });
  const heard = (await standin.log()).find((e) => e.kind === 'recognized');
  assert(wordsFound(spoken, d.text) >= 0.6,
    `step "recognition": ${JSON.stringify(d.text)} holds too few of "${spoken}" (the stand-in heard ${JSON.stringify(heard?.text)})`);
  await checkFocus(d.watcher);
});

test('no token text in any log line: the log file, the program\'s output, the pages\' consoles', async () => {
  await kept.keep(s, dataHome);
  const file = kept.sources.find((source) => source.name.endsWith('voxlane.log'));
  assert(file, `no voxlane.log below the data folder; searched ${kept.sources.map((source) => source.name).join(', ')}`);
  assert(file.text.includes('Native transcription complete'), `${file.name} holds no dictation of the cases above`);
  assertEqual(tokenLeaks(kept.sources, [{ name: 'the access token', token }]), [],
    `token text in the ${linesIn(kept.sources)} lines searched`);
});

async function countRows() {
  const db = findFile(dataHome, 'voxlane.db');
  if (!db) return 0;
  return (await queryDatabase(db, 'SELECT count(*) AS n FROM transcriptions'))[0].n;
}
