// Helpers for tests and benchmarks that dictate into the real program on the test desktop: the
// paste-target window, the microphone feeder, the XTest key driver, the clipboard, the active
// window, the road's events as the main page saw them, and the saved row in the database.
//
//   const target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Notes' });
//   const mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
//   const keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
//   await recordRoad(s);                      // on the main page, before any key goes down
//   await holdAndSpeak({ keys, mic, say: 'the weather is nice today' });
//   await target.waitForText((t) => t.endsWith('today '), 'the text in paste-target');
//
// Every wait has a bound and fails with a message naming what did not happen.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `condition` (sync or async) until it is truthy; throws "timed out waiting for WHAT".
export async function waitFor(condition, what, timeoutMs = 20000, intervalMs = 25) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await pause(intervalMs);
  }
}

// CLOCK_MONOTONIC in microseconds, the clock of key-driver and paste-target's change log
// (libuv's high-resolution time is CLOCK_MONOTONIC on Linux).
export const monotonicUs = () => Number(process.hrtime.bigint() / 1000n);

// A child process whose standard output is read line by line; `next(pattern)` resolves with the
// next line that matches.
class LineChild {
  constructor(command, args, env) {
    this.command = path.basename(command);
    this.child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.child.stderr.on('data', (d) => (this.stderr += d));
    this.lines = [];
    this.waiters = [];
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve(code ?? signal)));
    this.exited.then((code) => {
      for (const w of this.waiters.splice(0)) w.reject(new Error(`${this.command} exited (${code}): ${this.stderr}`));
    });
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const i = this.waiters.findIndex((w) => w.pattern.test(line));
      if (i >= 0) this.waiters.splice(i, 1)[0].resolve(line);
      else this.lines.push(line);
    });
  }

  next(pattern, what, timeoutMs = 20000) {
    const i = this.lines.findIndex((l) => pattern.test(l));
    if (i >= 0) return Promise.resolve(this.lines.splice(i, 1)[0]);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${this.command}: timed out waiting for ${what}`)), timeoutMs);
      this.waiters.push({
        pattern,
        resolve: (l) => (clearTimeout(timer), resolve(l)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
    });
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.stdin.end();
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
  }
}

// The paste-target window of tests/tools: its X window id, its text and the moments it changed.
export async function startPasteTarget({ program, title = 'Notes - Editor' }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-paste-target-'));
  const textFile = path.join(dir, 'text');
  const changeFile = path.join(dir, 'changes');
  const proc = new LineChild(program, ['--text-file', textFile, '--change-log', changeFile, title]);
  const windowId = Number(await proc.next(/^\d+$/, 'its window id'));
  const text = () => (fs.existsSync(textFile) ? fs.readFileSync(textFile, 'utf8') : '');
  return {
    windowId,
    pid: proc.child.pid,
    text,
    // Resolves with the text once `predicate(text)` holds.
    waitForText: (predicate, what = 'the text in paste-target', timeoutMs = 20000) =>
      waitFor(() => (predicate(text()) ? text() : null), what, timeoutMs).catch((e) => {
        throw new Error(`${e.message}; paste-target holds ${JSON.stringify(text())}`);
      }),
    // [{ us, length }] per change of the entry, in order.
    changes: () =>
      (fs.existsSync(changeFile) ? fs.readFileSync(changeFile, 'utf8') : '')
        .split('\n')
        .filter(Boolean)
        .map((l) => {
          const [us, length] = l.split(' ').map(Number);
          return { us, length };
        }),
    activate: () => activateWindow(windowId),
    async stop() {
      await proc.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The window id in the root window's _NET_ACTIVE_WINDOW (0 when none).
export async function activeWindow() {
  const { stdout } = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW']);
  const m = /window id # (0x[0-9a-f]+)/i.exec(stdout);
  return m ? Number(m[1]) : 0;
}

// Asks the window manager to bring the window to the front and waits until it is the active one.
export async function activateWindow(windowId, timeoutMs = 10000) {
  await run('xdotool', ['windowactivate', '--sync', String(windowId)]).catch(() => {});
  await waitFor(async () => (await activeWindow()) === windowId, `window ${windowId} to become active`, timeoutMs, 50);
}

// Every value _NET_ACTIVE_WINDOW takes from now until `stop()`, which returns them (the first is
// the value at the start).
export function watchActiveWindow() {
  const proc = new LineChild('xprop', ['-root', '-spy', '_NET_ACTIVE_WINDOW']);
  const seen = [];
  const ready = proc.next(/window id #/, 'the first _NET_ACTIVE_WINDOW value', 10000).then((line) => {
    seen.push(line);
    proc.child.stdout.on('data', () => {});
  });
  const collect = () => {
    seen.push(...proc.lines.splice(0));
    return seen.map((l) => Number(/window id # (0x[0-9a-f]+)/i.exec(l)?.[1] ?? 0));
  };
  return {
    ready,
    async stop() {
      await ready;
      // xprop prints each change as it happens; give the last one a moment to be read.
      await pause(50);
      await proc.stop();
      return collect();
    },
  };
}

// The CLIPBOARD selection's text, or null when nobody owns it or it has no text.
export async function readClipboard() {
  try {
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-o']);
    return stdout;
  } catch {
    return null;
  }
}

// Makes `text` the CLIPBOARD selection, owned by an xclip process in the background (as if the user
// had copied it in another application), and waits until it can be read back.
export async function setClipboard(text) {
  const child = spawn('xclip', ['-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  await new Promise((resolve) => child.on('exit', resolve));
  await waitFor(async () => (await readClipboard()) === text, 'the clipboard to hold the known text', 10000);
}

// mic-feed --serve: silence all the time, and each `play(item)` ("say:TEXT", "silence:MS", ...)
// in real time, resolving with { bytes, dropped } once its last byte is written.
export class MicFeed {
  static async start({ program, speed = 140 } = {}) {
    const feed = new MicFeed();
    feed.proc = new LineChild(program, ['--speed', String(speed), '--serve']);
    await pause(0);
    if (feed.proc.child.exitCode !== null) throw new Error(`mic-feed exited: ${feed.proc.stderr}`);
    return feed;
  }

  async play(item, timeoutMs = 60000) {
    this.proc.child.stdin.write(`${item}\n`);
    const line = await this.proc.next(/^(done|error) /, `mic-feed to play ${item}`, timeoutMs);
    const m = /^done (\d+) dropped (\d+)$/.exec(line);
    if (!m) throw new Error(`mic-feed could not play ${item}: ${line}`);
    return { bytes: Number(m[1]), dropped: Number(m[2]) };
  }

  stop() {
    return this.proc.stop();
  }
}

// key-driver: XTest key presses and releases, each resolving with its CLOCK_MONOTONIC time in
// microseconds; keys still down are released when it stops.
export class KeyDriver {
  static async start(program) {
    const keys = new KeyDriver();
    keys.proc = new LineChild(program, []);
    return keys;
  }

  async send(verb, key) {
    this.proc.child.stdin.write(`${verb} ${key}\n`);
    const line = await this.proc.next(/^(down|up|error) /, `key-driver to answer ${verb} ${key}`, 10000);
    if (line.startsWith('error')) throw new Error(`key-driver: ${line}`);
    return Number(line.split(' ')[1]);
  }

  down(key) {
    return this.send('down', key);
  }

  up(key) {
    return this.send('up', key);
  }

  stop() {
    return this.proc.stop();
  }
}

// Holds `key` while the microphone speaks `say` in real time, and releases it after a short
// trail of silence (the end of the last word must be recorded). Always releases the key.
// Returns { downUs, upUs, fed } (the key driver's times and mic-feed's answer for the speech).
// with: modifiers held down around the whole press (['Alt_L'] for a voice note in the Fn-key mode).
export async function holdAndSpeak({ keys, mic, say, key = 'Insert', with: modifiers = [], leadMs = 300, trailMs = 300 }) {
  for (const modifier of modifiers) await keys.down(modifier);
  let downUs;
  let fed;
  let upUs;
  try {
    downUs = await keys.down(key);
    try {
      await mic.play(`silence:${leadMs}`);
      fed = await mic.play(`say:${say}`);
      await mic.play(`silence:${trailMs}`);
    } finally {
      upUs = await keys.up(key);
    }
  } finally {
    for (const modifier of [...modifiers].reverse()) await keys.up(modifier);
  }
  return { downUs, upUs, fed };
}

// The events of one native dictation as the page sees them, in arrival order.
export const ROAD_EVENTS = [
  'hotkey-down',
  'hotkey-up',
  'hotkey-double-tap',
  'overlay:recording-state',
  'overlay:auth-status',
  'native-recording-complete',
  'transcription-retry',
  'token-refresh-needed',
  'no-speech-detected',
  'native-transcription-error',
  'text-insertion-tracked',
  'native-transcription-complete',
  'clipboard-fallback-used',
  'overlay:toast',
];

// Starts recording `events` in the current page into one list (resolves once every listener is
// registered). A recording's audio is kept as its length only: `{ audioLength, ... }`.
export function recordRoad(session, events = ROAD_EVENTS) {
  return session.browser.executeAsync((names, done) => {
    window.__e2eRoad = window.__e2eRoad || [];
    const keep = (name, payload) => {
      if (payload && Array.isArray(payload.audioData)) {
        const { audioData, ...rest } = payload;
        payload = { ...rest, audioLength: audioData.length };
      }
      window.__e2eRoad.push({ event: name, payload, ms: Date.now() });
    };
    Promise.all(names.map((n) => window.__VOXLANE__.listen(n, (e) => keep(n, e.payload)))).then(
      () => done(true),
      (err) => done(String(err)),
    );
  }, events);
}

// The recorded events so far: [{ event, payload, ms }].
export function roadEvents(session) {
  return session.browser.execute(() => window.__e2eRoad || []);
}

// Forgets the recorded events (the listeners stay).
export function clearRoad(session) {
  return session.browser.execute(() => {
    if (window.__e2eRoad) window.__e2eRoad.length = 0;
  });
}

// Waits until `predicate(events)` holds for the recorded events; returns them.
export async function waitForRoad(session, predicate, what, timeoutMs = 30000) {
  let events = [];
  try {
    await waitFor(async () => predicate((events = await roadEvents(session))), what, timeoutMs, 50);
  } catch (e) {
    throw new Error(`${e.message}; events so far: ${describeRoad(events)}`);
  }
  return events;
}

// "hotkey-down, overlay:recording-state recording, ..." for messages.
export function describeRoad(events) {
  return events.map((e) => (e.payload && e.payload.state ? `${e.event} ${e.payload.state}` : e.event)).join(', ');
}

// The files below a folder whose name passes `match`, at any depth.
export function filesBelow(dir, match) {
  if (!fs.existsSync(dir)) return [];
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesBelow(full, match));
    else if (match(entry.name)) found.push(full);
  }
  return found;
}

// The first file named `name` below `dir`, or null.
export function findFile(dir, name) {
  return filesBelow(dir, (entry) => entry === name)[0] ?? null;
}

// Runs one query on the database file, opened read-only by the sqlite3 shell; `params` (`{ id: ... }`)
// replace `@id` in the statement by the text value as a hex blob cast to text, so no value can
// change the statement. Returns the rows as objects. The program may be writing at that moment, so
// the shell waits for its lock rather than failing with "database is locked".
export async function queryDatabase(file, sql, params = {}) {
  const statement = sql.replace(/@(\w+)/g, (whole, name) => {
    if (!(name in params)) throw new Error(`no value for ${whole}`);
    return `CAST(X'${Buffer.from(String(params[name]), 'utf8').toString('hex')}' AS TEXT)`;
  });
  const { stdout } = await run('sqlite3', ['-readonly', '-cmd', '.timeout 10000', '-json', file, statement]);
  return stdout.trim() ? JSON.parse(stdout) : [];
}

// The transcription row with this id, or null.
export async function readTranscriptionRow(file, id) {
  const rows = await queryDatabase(file, 'SELECT * FROM transcriptions WHERE id = @id', { id });
  return rows[0] ?? null;
}

// The words of a text, lower-case, without punctuation.
export const words = (text) =>
  text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}' ]+/gu, ' ')
    .split(/\s+/)
    .filter(Boolean);

// The share (0..1) of the expected words found in `heard`.
export function wordsFound(expected, heard) {
  const got = new Set(words(heard));
  const want = words(expected);
  return want.length === 0 ? 1 : want.filter((w) => got.has(w)).length / want.length;
}
