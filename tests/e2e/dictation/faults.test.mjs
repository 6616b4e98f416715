// Faults on the dictation road, on the real program against the stand-in, each case ending with
// "nothing lost, the user told": what was captured is kept (a row, its audio, the database whole) and
// the user hears of the failure. A failed check says what the program must keep or tell. Each case
// stands alone: it makes its own program, data folder and account, and a case whose program is given
// a token ends by searching what that program wrote (its log files, its output, its pages' consoles)
// for the token's text.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../lib/driver.mjs';
import { assert, assertEqual, skip, test } from '../lib/runner.mjs';
import {
  clearRoad,
  describeRoad,
  findFile,
  holdAndSpeak,
  KeyDriver,
  MicFeed,
  queryDatabase,
  recordRoad,
  startPasteTarget,
  waitFor,
  waitForRoad,
} from '../lib/dictation.mjs';
import { signInAndReload } from '../lib/web_session.mjs';
import { linesIn, LogKeeper, tokenLeaks } from '../lib/token_leaks.mjs';
import { launchStandin } from '../../standin/lib/harness.mjs';

const TARGET_TITLE = 'Fault notes - Editor';
const folders = [];
const tempFolder = (name) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `voxlane-e2e-faults-${name}-`));
  folders.push(dir);
  return dir;
};
let standin;

// What one case's program wrote down, and every token it was given or came to hold.
class TokenWatch {
  logs = new LogKeeper();
  tokens = [];

  given(name, token) {
    this.tokens.push({ name, token });
    return token;
  }

  givenAccount(who, account) {
    this.given(`${who}'s access token`, account.access_token);
    this.given(`${who}'s refresh token`, account.refresh_token);
    return account;
  }

  // The pair the web interface holds at the end (a refresh may have replaced the one it was given).
  async keepHeldTokens(s, who) {
    const held = await s.invoke('plugin:store|get', { path: '.auth.dat', key: 'tokens' });
    if (held.ok && held.value?.accessToken) this.given(`${who}'s access token at the end`, held.value.accessToken);
    if (held.ok && held.value?.refreshToken) this.given(`${who}'s refresh token at the end`, held.value.refreshToken);
  }

  // No line kept holds token text; the search must have had the program's log file to search.
  assertNoTokenText() {
    const kept = this.logs.sources.map((source) => source.name);
    assert(kept.some((name) => name.endsWith('voxlane.log')), `the program's log file is kept for the search; kept: ${kept.join(', ') || 'nothing'}`);
    assertEqual(tokenLeaks(this.logs.sources, this.tokens), [], `token text in the ${linesIn(this.logs.sources)} lines searched`);
  }
}

export async function before() {
  // The web interface signs in where the build points it: only a stand-in on that port can serve it.
  const port = process.env.VOXLANE_STANDIN_PORT;
  if (!port) {
    throw new Error(`this build's web interface uses the service at ${process.env.VOXLANE_API_HOST || '(not given)'}, not a ` +
      'loopback port, so the stand-in cannot serve the fault cases; configure the test build with ' +
      '-DVOXLANE_API_HOST=http://127.0.0.1:PORT (scripts/test does)');
  }
  standin = await launchStandin({ args: ['--port', port] });
}

export async function after() {
  await standin?.stop();
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
}

// The program on the test desktop against the stand-in, both of its windows seen once and, given a
// TokenWatch, its pages' consoles kept for the token search.
async function startFaultSession(dataHome, watch = null) {
  const s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  try {
    await s.switchTo('overlay');
    await s.switchTo('main');
    if (watch) await watch.logs.watchPages(s);
  } catch (error) {
    await s.close();
    throw error;
  }
  return s;
}

// A failed case carries what the program (and its driver) wrote last: all CI keeps of what happened,
// and still there when the program could not write its log file (a full disk).
function withProgramLog(error, s) {
  if (error instanceof Error) error.stack = `${error.stack}\nthe program and WebKitWebDriver last wrote:\n${s.driverLog.slice(-60).join('')}`;
  return error;
}

// Ends a case: its helpers stopped in order; given a TokenWatch, the tokens `who`'s page holds added to
// its search and what the program wrote under `dataHome` kept; the program closed.
async function endFaultSession(s, { parts, dataHome, who, watch = null }) {
  for (const part of parts) await part?.stop();
  if (watch && who) await watch.keepHeldTokens(s, who).catch(() => undefined);
  if (watch) await watch.logs.keep(s, dataHome);
  await s.close();
}

// Starts the program on a display of its own, with its output kept: { child, output(), exited }.
function startProgram(env) {
  const child = spawn(process.env.VOXLANE_BIN, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, output: () => output, exited };
}

// A private X server (so the test desktop's own stays up): { display, kill() }.
async function startXServer() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let number = '';
  x.stdio[3].on('data', (d) => (number += d));
  await waitFor(async () => /\d+\n/.test(number), 'the private X server to start', 15000);
  const gone = new Promise((resolve) => x.on('exit', resolve));
  return { display: `:${number.trim()}`, kill: async () => { x.kill('SIGKILL'); await gone; } };
}

// The test desktop's sound server: killed, then started again from the same configuration (the
// pipe source makes its FIFO anew). The new server's pid goes where the desktop's clean-up finds it.
function pulseFiles() {
  const dir = process.env.VOXLANE_TEST_ENV_DIR;
  return { dir, pidFile: path.join(dir, 'pulse.pid'), config: path.join(dir, 'pulse.pa') };
}
function pactlUp() {
  return new Promise((resolve) => spawn('pactl', ['info'], { stdio: 'ignore' }).on('exit', (code) => resolve(code === 0)));
}
async function killSoundServer() {
  const { pidFile } = pulseFiles();
  process.kill(Number(fs.readFileSync(pidFile, 'utf8').trim()), 'SIGKILL');
  await waitFor(async () => !(await pactlUp()), 'the sound server to go away', 15000);
}
async function startSoundServer() {
  const { dir, pidFile, config } = pulseFiles();
  fs.rmSync(process.env.VOXLANE_TEST_MIC_FIFO, { force: true });
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    `--log-target=file:${path.join(dir, 'pulse-again.log')}`, '-F', config], { stdio: 'ignore', detached: true });
  server.unref();
  fs.writeFileSync(pidFile, `${server.pid}\n`);
  await waitFor(async () => (await pactlUp()) && fs.existsSync(process.env.VOXLANE_TEST_MIC_FIFO),
    'the sound server to start again', 15000);
}
// Whether the program's capture stream is connected to the server.
function captureConnected() {
  return new Promise((resolve) => {
    let out = '';
    const p = spawn('pactl', ['list', 'source-outputs'], { stdio: ['ignore', 'pipe', 'ignore'] });
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', () => resolve(out.includes('Voxlane capture')));
  });
}

test('the sound server killed mid-recording and started again: the captured part is typed, the next one records', async () => {
  if (!process.env.VOXLANE_TEST_ENV_DIR) throw new Error('needs the test desktop of scripts/test-env');
  const dataHome = tempFolder('pulse');
  await standin.reset();
  await standin.setScenario({ transcribe: { default: { text: 'Kept across the restart.' } } });
  const watch = new TokenWatch();
  const s = await startFaultSession(dataHome, watch);
  let target;
  let mic;
  let keys;
  try {
    await s.call('auth_set_token', { token: watch.given('the sound case\'s token', await standin.token('e2e-faults-pulse')) });
    await s.call('hotkey_register', { config: await s.call('hotkey_get_default') });
    await recordRoad(s);
    target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: TARGET_TITLE });
    keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
    mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
    await waitFor(captureConnected, 'the capture stream at start', 20000);
    await target.activate();

    // Speech, then the server goes away while the key is still held.
    await keys.down('Insert');
    try {
      await mic.play('silence:300');
      await mic.play('say:the first half of this sentence');
      await mic.stop().catch(() => undefined);
      mic = null;
      await killSoundServer();
    } finally {
      await keys.up('Insert');
    }
    const first = await target.waitForText((t) => t.includes('Kept across the restart.'),
      'the text of the recording cut by the loss is typed', 30000);
    const cut = (await waitForRoad(s, (evs) => evs.some((e) => e.event === 'native-recording-complete'), 'the cut recording'))
      .find((e) => e.event === 'native-recording-complete').payload;
    assert(cut.audioLength > 0, 'the audio captured before the loss is kept');

    await startSoundServer();
    await waitFor(captureConnected, 'the capture stream connects again once the server is back', 30000);
    mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
    await clearRoad(s);
    await target.activate();
    await holdAndSpeak({ keys, mic, say: 'and the second one after it' });
    await target.waitForText((t) => t.length > first.length, 'the first recording after the restart is typed', 30000);
    const events = await waitForRoad(s, (evs) => evs.some((e) => e.event === 'native-recording-complete'), 'the next recording');
    const next = events.find((e) => e.event === 'native-recording-complete').payload;
    assert(next.audioLength > 0 && next.hadSpeech,
      `the first recording after the restart holds speech (${JSON.stringify(next)}; ${describeRoad(events)})`);
  } catch (e) {
    throw withProgramLog(e, s);
  } finally {
    await endFaultSession(s, { parts: [keys, mic, target], dataHome, watch });
    if (!(await pactlUp())) await startSoundServer();
  }
  watch.assertNoTokenText();
});

test('the X server killed: the program says so, closes its database, and ends', async () => {
  const home = tempFolder('x');
  const x = await startXServer();
  const program = startProgram({
    DISPLAY: x.display, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    NO_AT_BRIDGE: '1', VOXLANE_LOG: 'info', VOXLANE_API_URL: standin.url,
  });
  try {
    await waitFor(async () => program.output().includes('[Warmup] System warmup complete'), 'the program to start', 30000)
      .catch((e) => { throw new Error(`${e.message}; output: ${program.output().slice(-2000)}`); });
    await x.kill();
    const ended = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r(null), 30000))]);
    assert(ended, 'the program kept running after its display went away');
    assertEqual(ended.code, 1, 'the exit status');
    // The close runs on the way out of the lost display, after its line and before the end.
    const output = program.output();
    const lost = output.indexOf('[Init] the display connection was lost');
    assert(lost >= 0, `the program logs the lost display; output: ${output.slice(-1500)}`);
    assert(output.indexOf('Database closed', lost) > lost, `the database is closed after the display was lost; output: ${output.slice(-1500)}`);
    const db = findFile(path.join(home, 'data'), 'voxlane.db');
    assert(db, 'the database file is kept');
    // Closed, the database leaves no journal for the next start to roll back, and its file takes a
    // write from another connection at once.
    const beside = fs.readdirSync(path.dirname(db)).filter((name) => name.startsWith('voxlane.db-'));
    assertEqual(beside, [], 'files left beside the database');
    const written = await run('sqlite3', ['-cmd', '.timeout 0', db, 'BEGIN IMMEDIATE; COMMIT; PRAGMA integrity_check;']);
    assertEqual([written.code, written.out.trim()], [0, 'ok'], 'a write and the integrity check from another connection');
  } finally {
    program.child.kill('SIGKILL');
  }
});

test('the service resets after the audio while the Notes page is shown: a failed row with its audio, its app, a toast', async () => {
  const dataHome = tempFolder('notes');
  await standin.reset();
  const watch = new TokenWatch();
  const account = watch.givenAccount('the Notes case', await standin.account({ email: 'faults@example.com', onboarded: true }));
  await standin.setScenario({ transcribe: { default: { closeAt: { step: 'stop', how: 'reset' } } } });
  const s = await startFaultSession(dataHome, watch);
  let target;
  let mic;
  let keys;
  try {
    await signInAndReload(s, account, { page: 'HomePage' });
    await s.call('auth_set_token', { token: account.access_token });
    await s.call('hotkey_register', { config: await s.call('hotkey_get_default') });
    await s.navigate('app://localhost/notes', { page: 'NotesPage' });
    await recordRoad(s);
    await clearRoad(s);
    target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: TARGET_TITLE });
    mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
    keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
    await target.activate();
    await holdAndSpeak({ keys, mic, say: 'this one must not be lost' });

    const events = await waitForRoad(s,
      (evs) => evs.some((e) => e.event === 'native-transcription-error') && evs.some((e) => e.event === 'overlay:toast'),
      'the failure and its toast reach the pages while the Notes page is shown');
    const failure = events.find((e) => e.event === 'native-transcription-error').payload;
    assert(typeof failure.transcriptionId === 'string', `the failure names the row it kept (the event: ${JSON.stringify(failure)})`);
    const toast = events.find((e) => e.event === 'overlay:toast').payload;
    assertEqual(toast.type, 'error', `the toast: ${describeRoad(events)}`);

    const db = findFile(dataHome, 'voxlane.db');
    const [row] = await queryDatabase(db, 'SELECT status, app_context, audio_file_path FROM transcriptions WHERE id = @id',
      { id: failure.transcriptionId });
    assert(row, 'the failed row is in the database');
    assertEqual(row.status, 'failed', 'the row\'s status');
    const app = JSON.parse(row.app_context ?? 'null');
    assert(app && app.app_name && app.app_name !== 'Voxlane',
      `the row's app is the application in front (app_context ${row.app_context})`);
    const pcm = findFile(dataHome, `${failure.transcriptionId}.pcm`);
    assert(pcm && fs.statSync(pcm).size > 0, 'the recording\'s .pcm is kept');
    // The local copy, or the service's once the background upload has landed.
    assert(row.audio_file_path, 'the row names its audio');

    // Retry from the history turns it into a normal row.
    await standin.setScenario({ webTranscribe: { attempts: [{ text: 'Kept and retried.' }] } });
    await s.navigate('app://localhost/', { page: 'HomePage' });
    const entry = await s.browser.$(`[data-transcription-id="${failure.transcriptionId}"]`);
    await entry.waitForExist({ timeout: 20000, timeoutMsg: 'the failed row is in the history list' });
    await entry.moveTo();
    await (await entry.$('button[aria-label="Retry"]')).click();
    await waitFor(async () => (await queryDatabase(db,
      "SELECT count(*) AS n FROM transcriptions WHERE formatted_text = 'Kept and retried.' AND (status IS NULL OR status <> 'failed')"))[0].n === 1,
    'the retry saves the row with its text', 30000);
  } catch (e) {
    throw withProgramLog(e, s);
  } finally {
    await endFaultSession(s, { parts: [keys, mic, target], dataHome, who: 'the Notes case', watch });
  }
  // The failed dictation's lines are among those searched.
  const log = watch.logs.sources.find((source) => source.name.endsWith('voxlane.log'));
  assert(log?.text.includes('[Failed Transcription] Saved locally'), 'the log file tells of the failed dictation kept locally');
  watch.assertNoTokenText();
});

test('a dictation made signed out: the user is told once, and why it is not in the history; nothing is kept', async () => {
  const dataHome = tempFolder('signed-out');
  await standin.reset();
  await standin.setScenario({ transcribe: { default: { text: 'Never sent.' } } });
  const s = await startFaultSession(dataHome);
  let target;
  let mic;
  let keys;
  try {
    assertEqual(await s.call('auth_is_authenticated'), false, 'signed out at the start');
    await s.call('hotkey_register', { config: await s.call('hotkey_get_default') });
    await recordRoad(s);
    target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: TARGET_TITLE });
    mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
    keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
    await target.activate();
    await holdAndSpeak({ keys, mic, say: 'nobody is signed in' });

    const toastsOf = (evs) => evs.filter((e) => e.event === 'overlay:toast').map((e) => `${e.payload.message} / ${e.payload.description}`);
    const events = await waitForRoad(s,
      (evs) => evs.some((e) => e.event === 'native-transcription-error') && toastsOf(evs).length >= 2,
      'the user told of the signed-out dictation', 60000);
    const failure = events.find((e) => e.event === 'native-transcription-error').payload;
    assertEqual([failure.transcriptionId, failure.saveError], [null, 'Not signed in'], 'what the native side kept');
    assertEqual(toastsOf(events), ['Session Expired / Your session expired. Please try again.', 'Could not save to history / Not signed in'],
      `the toasts, each once (${describeRoad(events)})`);
    assertEqual(events.filter((e) => e.event === 'native-transcription-error').length, 1, 'failures told');
    assertEqual(target.text(), '', 'text typed for a dictation nobody transcribed');
    const recordings = fs.readdirSync(dataHome, { recursive: true }).filter((name) => String(name).endsWith('.pcm'));
    assertEqual(recordings, [], 'recordings kept for nobody');
    const db = findFile(dataHome, 'voxlane.db');
    assertEqual((await queryDatabase(db, 'SELECT count(*) AS n FROM transcriptions'))[0].n, 0, 'rows kept for nobody');
    assertEqual((await standin.log()).filter((e) => e.kind === 'handshake' && e.path === '/ws/transcribe').length, 0,
      'sessions opened at the service without a token');
  } catch (e) {
    throw withProgramLog(e, s);
  } finally {
    await endFaultSession(s, { parts: [keys, mic, target] });
  }
});

// Runs a command to its end: { code, out }.
function run(cmd, args) {
  return new Promise((resolve) => {
    let out = '';
    const p = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    p.stdout.on('data', (d) => (out += d));
    p.stderr.on('data', (d) => (out += d));
    p.on('exit', (code) => resolve({ code, out }));
  });
}

test('the data folder on a full disk: the text is typed, the failed saves are told, both work once there is room', async () => {
  const dataHome = tempFolder('full');
  const mounted = await run('mount', ['-t', 'tmpfs', '-o', 'size=8m', 'tmpfs', dataHome]);
  if (mounted.code !== 0) skip(`mount refused: ${mounted.out.trim()}`);
  await standin.reset();
  const watch = new TokenWatch();
  const account = watch.givenAccount('the full-disk case', await standin.account({ email: 'full@example.com', onboarded: true }));
  await standin.setScenario({ transcribe: { default: { text: 'Typed on a full disk.' } } });
  const filler = path.join(dataHome, 'filler');
  const s = await startFaultSession(dataHome, watch);
  let target;
  let mic;
  let keys;
  const db = () => findFile(dataHome, 'voxlane.db');
  const dictateOnce = async (say) => {
    const before = target.text();
    await clearRoad(s);
    await target.activate();
    await holdAndSpeak({ keys, mic, say });
    await target.waitForText((t) => t.length > before.length, 'the dictated text is typed in the window', 30000);
    return waitForRoad(s, (evs) => evs.some((e) => e.event === 'native-transcription-complete'), 'the result');
  };
  try {
    await signInAndReload(s, account, { page: 'HomePage' });
    await s.call('auth_set_token', { token: account.access_token });
    await s.call('hotkey_register', { config: await s.call('hotkey_get_default') });
    await recordRoad(s);
    target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: TARGET_TITLE });
    keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
    mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
    // A row to edit later, saved while there is room.
    const kept = (await dictateOnce('a row saved while there is room')).find((e) => e.event === 'native-transcription-complete').payload;

    // Fill the disk.
    await run('dd', ['if=/dev/zero', `of=${filler}`, 'bs=64k']);
    await dictateOnce('this one finds the disk full');
    // The row is kept and written again for about a minute before the user is told it is lost.
    await waitForRoad(s, (evs) => evs.some((e) => e.event === 'overlay:toast' && e.payload.messageKey === 'toast.historySaveFailed'),
      'the user is told the save failed', 120000);

    // An edit that cannot be written keeps the editor open with the user's text.
    await s.navigate('app://localhost/', { page: 'HomePage' });
    const entry = await s.browser.$(`[data-transcription-id="${kept.id}"]`);
    await entry.waitForExist({ timeout: 20000, timeoutMsg: 'the saved row in the history list' });
    await entry.moveTo();
    await (await entry.$('button[aria-label="Edit"]')).click();
    const box = await entry.$('textarea');
    await box.setValue('Edited on a full disk.');
    const save = await entry.$('button=Save');
    await save.click();
    const alert = await entry.$('[data-edit-error]');
    await alert.waitForExist({ timeout: 20000, timeoutMsg: 'the user is told why the edit was not saved' });
    assertEqual(await box.getValue(), 'Edited on a full disk.', 'the editor keeps the user\'s text');

    // Room again: the same Save works, and so does the next dictation's row.
    fs.rmSync(filler);
    await save.click();
    await waitFor(async () => !(await entry.$('textarea').isExisting()), 'the edit saves once there is room', 20000);
    const [edited] = await queryDatabase(db(), 'SELECT edited_text FROM transcriptions WHERE id = @id', { id: kept.id });
    assertEqual(edited?.edited_text, 'Edited on a full disk.', 'the database holds the edit');
    await recordRoad(s);
    const again = (await dictateOnce('and room again')).find((e) => e.event === 'native-transcription-complete').payload;
    const rows = await queryDatabase(db(), 'SELECT id FROM transcriptions WHERE id = @id', { id: again.id });
    assertEqual(rows.length, 1, 'the dictation after the space returned has its row');
    assertEqual((await queryDatabase(db(), 'PRAGMA integrity_check'))[0].integrity_check, 'ok', 'the database integrity');
  } catch (e) {
    throw withProgramLog(e, s);
  } finally {
    await endFaultSession(s, { parts: [keys, mic, target], dataHome, who: 'the full-disk case', watch });
    await run('umount', ['-l', dataHome]);
  }
  watch.assertNoTokenText();
});

// The pid of the program started with this data folder: the one process whose executable is the
// program and whose environment names that folder.
function programPid(dataHome) {
  const exe = fs.realpathSync(process.env.VOXLANE_BIN);
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== exe) continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

test('SIGKILL during a burst of saves, then a restart: the database is whole and every acknowledged row is there', async () => {
  const dataHome = tempFolder('kill');
  const env = { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url };
  const user = 'e2e-faults-kill';
  let s = await startSession({ program: process.env.VOXLANE_BIN, env });
  let acked = [];
  try {
    await s.switchTo('main');
    await s.call('auth_set_token', { token: await standin.token(user) });
    // The page saves one row after another and notes each id the native side acknowledged.
    await s.execute((userId) => {
      window.__acked = [];
      const save = async (i) => {
        const id = `burst-${i}-${Math.random().toString(16).slice(2)}`;
        await window.__VOXLANE__.invoke('db_save_transcription', { transcription: {
          id, user_id: userId, raw_text: `row ${i}`, formatted_text: `Row ${i}.`, timestamp: new Date().toISOString(), duration_seconds: 1 } });
        window.__acked.push(id);
        save(i + 1);
      };
      save(0);
    }, user);
    await waitFor(async () => (acked = await s.execute(() => window.__acked.slice())).length >= 50, 'the burst to be under way', 20000);
    const pid = programPid(dataHome);
    assert(pid, 'the program\'s process');
    process.kill(pid, 'SIGKILL');
  } finally {
    await s.close();
  }
  s = await startSession({ program: process.env.VOXLANE_BIN, env });
  try {
    await s.switchTo('main');
    const db = findFile(dataHome, 'voxlane.db');
    assertEqual((await queryDatabase(db, 'PRAGMA integrity_check'))[0].integrity_check, 'ok', 'the database integrity');
    const ids = new Set((await queryDatabase(db, "SELECT id FROM transcriptions WHERE id LIKE 'burst-%'")).map((r) => r.id));
    const lost = acked.filter((id) => !ids.has(id));
    assertEqual(lost, [], `every acknowledged row is in the database after the restart; missing (of ${acked.length} acknowledged)`);
  } finally {
    await s.close();
  }
});
