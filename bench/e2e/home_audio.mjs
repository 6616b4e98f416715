// A long recording through the bridge's number-array path, on the real program with the home page
// shown (signed in against the stand-in):
//   - emit to queue: a 60 s recording held on Insert while mic-feed is silent; from the program's
//     log line written just before it emits native-recording-complete to the moment a listener of
//     the main page registered after the home page's own one sees it (the page queues the audio
//     before that listener runs), both on the wall clock (the log has whole ms);
//   - db_save_audio_locally of 60 s of 16 kHz PCM (1,920,000 numbers) called from the page, its
//     round trip measured in the page.
// Median and max over the runs; aim: under 250 ms each. Not run by CI.
//
// Figures (8 shared cores, the test build, two runs each; the machine's load varies a lot):
//   before the one-pass reader and byte strings: emit to queue 778 and 678 ms, save 753 and 404 ms
//   (load 3.3; an earlier build measured 1.0 s and 0.85 s);
//   after: emit to queue 383 and 350 ms, save 422 and 218 ms (load 0.6); under load 5-12,
//   678 and 475 ms, 828 and 452 ms.
// Where the rest goes (bench/framework's BM_EmitAudioToPage, instrumented): writing the payload
// ~110 ms (cold pages), WebKit making a script string of the 7 MB text ~110 ms, the hop to the page
// ~170 ms, JSON.parse in the page 190-285 ms.
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/home_audio.mjs [build dir, default build/test] [runs, default 3]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import { findFile, KeyDriver, MicFeed, waitFor } from '../../tests/e2e/lib/dictation.mjs';
import { storeTokens } from '../../tests/e2e/lib/web_session.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 3);
const RECORDING_S = 60;
const GOAL_MS = 250;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

function lastLogMs(file, from, pattern) {
  const lines = fs.readFileSync(file, 'utf8').slice(from).split('\n').filter((line) => pattern.test(line));
  const m = /^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)/.exec(lines.at(-1) ?? '');
  return m ? Date.parse(m[1]) : NaN;
}

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-home-'));
// The test build's page speaks only to the stand-in port it was configured with.
const apiHost = /VOXLANE_API_HOST:\w+=http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
const standin = await launchStandin(apiHost ? { args: ['--port', apiHost[1]] } : {});
const account = await standin.account({ email: 'bench@example.com', onboarded: true });
const s = await startSession({
  program: path.join(build, 'voxlane'),
  env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url, VOXLANE_LOG: 'debug' },
});
const mic = await MicFeed.start({ program: path.join(root, 'tests/tools/mic-feed') });
const keys = await KeyDriver.start(path.join(build, 'tests/tools/key-driver'));
const emitToQueue = [];
const saves = [];
try {
  await s.switchTo('main');
  await storeTokens(s, account);
  await s.browser.url('app://localhost/');
  await s.waitForBridge();
  await waitFor(() => s.call('hotkey_is_registered'), 'the hotkey registered by the home page', 60000);
  // After the home page's listeners.
  await s.execute(() => {
    window.__arrivals = [];
    window.__VOXLANE__.listen('native-recording-complete', (event) =>
      window.__arrivals.push({ at: Date.now(), samples: event.payload.audioData.length / 2 }),
    );
  });
  const logFile = await waitFor(() => findFile(dataHome, 'voxlane.log'), "the program's log file");

  for (let i = 0; i < runs; i++) {
    const from = fs.statSync(logFile).size;
    await keys.down('Insert');
    try {
      await mic.play(`silence:${RECORDING_S * 1000}`, RECORDING_S * 1000 + 30000);
    } finally {
      await keys.up('Insert');
    }
    const arrival = await waitFor(async () => (await s.execute(() => window.__arrivals.shift())) ?? null, 'the recording in the page', 60000);
    const emitted = lastLogMs(logFile, from, /Native audio recording stopped/);
    emitToQueue.push(arrival.at - emitted);
    console.log(`recording ${i + 1}: ${arrival.samples} samples, emit to queue ${arrival.at - emitted} ms`);

    const saveMs = await s.execute(async (count) => {
      const audioData = Array.from({ length: count }, (_, j) => (j * 31) % 256);
      const started = performance.now();
      await window.__VOXLANE__.invoke('db_save_audio_locally', { transcriptionId: `bench-${Date.now()}`, audioData });
      return performance.now() - started;
    }, RECORDING_S * 16000 * 2);
    saves.push(saveMs);
    console.log(`save ${i + 1}: db_save_audio_locally of ${RECORDING_S} s ${saveMs.toFixed(1)} ms`);
  }
} finally {
  await keys.stop();
  await mic.stop();
  await s.close();
  await standin.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}
console.log(`\n${runs} runs, ${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}, goal ${GOAL_MS} ms`);
console.log(`native-recording-complete of ${RECORDING_S} s, emit to queued entry: median ${median(emitToQueue)} ms, max ${Math.max(...emitToQueue)} ms`);
console.log(`db_save_audio_locally of ${RECORDING_S} s from the page: median ${median(saves).toFixed(1)} ms, max ${Math.max(...saves).toFixed(1)} ms`);
