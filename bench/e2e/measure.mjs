// Key release to text in another window, through the whole native road of a dictation.
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/measure.mjs [build dir, default build/test] [dictations, default 20]
//
// The real program starts as the e2e test starts it (automation mode, a stand-in token, the default
// dictation hotkey "Insert"), against the stand-in service answering at once with a scripted
// sentence. Each dictation holds Insert through key-driver while mic-feed speaks a short phrase,
// and measures:
//   - release: key-driver's CLOCK_MONOTONIC time once the X server has processed the release;
//   - text: paste-target's change log (the same clock) for the change that completed the text;
//   - service: the stand-in's own time from the stop text to the final result, from its log,
//     subtracted (it answers at once; this is the loopback and Node's share).
// The figure is text - release - service, median and p95 over the dictations, with the core count.
// Where the time goes: the median time after the release at which each step of the road is seen,
// from the program's log (debug level), the main page's events and the stand-in's log, all on the
// wall clock (the monotonic times are moved to it once at the start; the log has whole ms).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import {
  clearRoad,
  findFile,
  holdAndSpeak,
  KeyDriver,
  MicFeed,
  monotonicUs,
  recordRoad,
  roadEvents,
  startPasteTarget,
  waitFor,
} from '../../tests/e2e/lib/dictation.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 20);
const SCRIPTED = 'Benchmark sentence.';
const PASTED = `${SCRIPTED} `;
// The fixed waits of the road between the release and the text: 50 ms after the focus is confirmed,
// and 30 + 10 + 50 + 20 ms in the clipboard paste before the V key.
const FIXED_WAITS_MS = 160;
const GOAL_MS = FIXED_WAITS_MS + 20;

// Steps of the road in the program's log, in road order.
const LOG_STEPS = [
  ['recording stopped', /Native audio recording stopped/],
  ['task spawned', /Spawning native transcription task/],
  ['result read', /Transcription received:/],
  ['paste starts', /Text field focused|Browser\/Electron\/NativeDoc app detected|No target HWND/],
  ['typed', /Text typed successfully/],
];

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const v = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (v.length === 0) return NaN;
  const i = (v.length - 1) * q;
  const lo = Math.floor(i);
  return v[lo] + (v[Math.min(lo + 1, v.length - 1)] - v[lo]) * (i - lo);
}
const fmtMs = (x) => (Number.isFinite(x) ? x.toFixed(1).padStart(7) : '      -');

// Wall-clock ms minus monotonic ms, from the closest pair of readings.
function clockOffsetMs() {
  let best = { spread: Infinity, offset: 0 };
  for (let i = 0; i < 50; i++) {
    const a = Date.now();
    const m = monotonicUs() / 1000;
    const b = Date.now();
    if (b - a < best.spread) best = { spread: b - a, offset: (a + b) / 2 - m };
  }
  return best.offset;
}

// The log lines written since `from` (a byte offset) with their wall-clock times.
function logSince(file, from) {
  const text = fs.readFileSync(file, 'utf8').slice(from);
  return text.split('\n').map((line) => {
    const m = /^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)/.exec(line);
    return m ? { ms: Date.parse(m[1]), line } : null;
  }).filter(Boolean);
}

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-e2e-'));
const standin = await launchStandin({ scenario: { transcribe: { default: { text: SCRIPTED } } } });
const s = await startSession({
  program: path.join(build, 'voxlane'),
  env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url, VOXLANE_LOG: 'debug' },
});
const target = await startPasteTarget({ program: path.join(build, 'tests/tools/paste-target'), title: 'Bench - Editor' });
const mic = await MicFeed.start({ program: path.join(root, 'tests/tools/mic-feed') });
const keys = await KeyDriver.start(path.join(build, 'tests/tools/key-driver'));
const rows = [];
try {
  await s.switchTo('overlay');
  await s.switchTo('main');
  await s.call('auth_set_token', { token: await standin.token('bench-user') });
  await s.call('hotkey_register', { config: await s.call('hotkey_get_default') });
  await recordRoad(s);
  const logFile = await waitFor(() => findFile(dataHome, 'voxlane.log'), 'the program\'s log file');
  const offset = clockOffsetMs();
  const wall = (us) => us / 1000 + offset;

  for (let i = 0; i < runs; i++) {
    await standin.reset();
    await standin.setScenario({ transcribe: { default: { text: SCRIPTED } } });
    await clearRoad(s);
    await target.activate();
    const logFrom = fs.statSync(logFile).size;
    const before = target.text().length;
    const changesBefore = target.changes().length;
    const { upUs } = await holdAndSpeak({ keys, mic, say: 'hello there', leadMs: 200, trailMs: 200 });
    await target.waitForText((t) => t.length >= before + PASTED.length, `dictation ${i + 1} in paste-target`, 30000);
    const change = target.changes().slice(changesBefore).find((c) => c.length >= before + PASTED.length);
    // The overlay's "hidden" ends the dictation: the next one must not find the transcription busy.
    await waitFor(async () => (await roadEvents(s)).some((e) => e.payload?.state === 'hidden'), 'the overlay hidden', 30000);

    const log = await standin.log();
    const stop = log.find((e) => e.kind === 'text' && e.dir === 'in' && e.step === 'stop');
    const result = log.find((e) => e.kind === 'text' && e.dir === 'out' && /"is_final":true/.test(e.text ?? ''));
    const handshake = log.find((e) => e.kind === 'handshake');
    const serviceMs = stop && result ? result.ms - stop.ms : NaN;
    const releaseMs = wall(upUs);
    const lines = logSince(logFile, logFrom);
    const events = await roadEvents(s);
    const eventAt = (name) => events.find((e) => e.event === name)?.ms;
    const steps = {};
    for (const [name, pattern] of LOG_STEPS) steps[name] = lines.find((l) => pattern.test(l.line))?.ms;
    steps['recording in page'] = eventAt('native-recording-complete');
    steps['session opened'] = handshake?.ms;
    steps['auth received'] = log.find((e) => e.kind === 'text' && e.dir === 'in' && e.step === 'auth')?.ms;
    steps['config received'] = log.find((e) => e.kind === 'text' && e.dir === 'in' && e.step === 'config')?.ms;
    steps['audio received'] = log.find((e) => e.kind === 'binary' && e.dir === 'in' && e.step === 'audio')?.ms;
    steps['stop sent'] = stop?.ms;
    steps['text in target'] = wall(change.us);
    // Times after the service's answer leave its own share out, like the figure.
    const after = {};
    for (const [name, ms] of Object.entries(steps)) {
      if (ms === undefined) continue;
      after[name] = ms - releaseMs - (result && ms >= result.ms ? serviceMs : 0);
    }
    const latencyMs = (change.us - upUs) / 1000 - serviceMs;
    rows.push({ latencyMs, serviceMs, steps: after });
    console.log(`dictation ${String(i + 1).padStart(2)}: ${latencyMs.toFixed(1)} ms (service ${serviceMs} ms)`);
  }
} finally {
  await keys.stop();
  await mic.stop();
  await target.stop();
  await s.close();
  await standin.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

const latencies = rows.map((r) => r.latencyMs);
const cores = os.availableParallelism();
console.log(`\nkey release to text in paste-target, ${rows.length} dictations, ${cores} cores, load ${os.loadavg()[0].toFixed(1)}`);
console.log(`median ${median(latencies).toFixed(1)} ms, p95 ${quantile(latencies, 0.95).toFixed(1)} ms, goal ${GOAL_MS} ms (fixed waits ${FIXED_WAITS_MS} ms + 20)`);
console.log('\nwhere the time goes (median ms after the release, service time excluded):');
const names = [...new Set(rows.flatMap((r) => Object.keys(r.steps)))];
names.sort((a, b) => median(rows.map((r) => r.steps[a])) - median(rows.map((r) => r.steps[b])));
for (const name of names) console.log(`  ${name.padEnd(20)} ${fmtMs(median(rows.map((r) => r.steps[name])))}`);
console.log(JSON.stringify({ cores, runs: rows.length, medianMs: median(latencies), p95Ms: quantile(latencies, 0.95), goalMs: GOAL_MS }));
