// A minute of audio through the three recording commands, called from the real program's main page
// the way the home page calls them, each round trip timed in the page:
//   - db_save_audio_locally with 60 s of 16 kHz PCM (1,920,000 bytes as a list of numbers);
//   - db_read_local_audio of that recording, answered with the same list;
//   - save_audio_to_downloads with that list (into a Downloads folder of the run's own).
// Beside each: the page's own conversion around the call (the typed array to a plain list before a
// send, Uint8Array.from after the read), which the page pays too. Median and max over the runs;
// aim: under 500 ms each (the bridge's part under 250 ms). Not run by CI.
//
// Figures (8 shared cores, the test build, medians of 3 runs; the machine's load varies a lot):
//   before the one-pass reader and byte strings (load 6): save 451 ms, read 526 ms, download 346 ms;
//   after (load 0.7): save 320 ms, read 301 ms, download 202 ms; (load 5-11, 5 runs) 406, 423 and
//   250 ms. The page's typed-array-to-list loop takes 50-110 ms (a `new Array(n)` of this size is
//   sparse in the page's engine), Uint8Array.from 1-11 ms.
// The read's reply is made a script string natively (~200 ms for 7 MB) and parsed in the page
// (~190 ms): WebKit's reply channel carries text only (an ArrayBuffer reply arrives empty).
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/audio_commands.mjs [build dir, default build/test] [runs, default 3]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 3);
const RECORDING_S = 60;
const GOAL_MS = 500;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-audio-'));
const dataHome = path.join(scratch, 'data');
const configHome = path.join(scratch, 'config');
const downloads = path.join(scratch, 'downloads');
fs.mkdirSync(configHome, { recursive: true });
fs.writeFileSync(path.join(configHome, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);

const s = await startSession({
  program: path.join(build, 'voxlane'),
  env: { XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: configHome, NO_AT_BRIDGE: '1' },
});
const times = { save: [], read: [], download: [], toList: [], fromList: [] };
try {
  await s.switchTo('main');
  await s.waitForBridge();
  for (let i = 0; i < runs; i++) {
    const run = await s.execute(async (count, n) => {
      const api = window.__VOXLANE__;
      const pcm = new Uint8Array(count);
      for (let j = 0; j < count; j++) pcm[j] = (j * 31) % 256;
      const id = `bench-${n}-${Date.now()}`;
      let t = performance.now();
      const list = new Array(pcm.length);
      for (let j = 0; j < pcm.length; j++) list[j] = pcm[j];
      const toList = performance.now() - t;
      t = performance.now();
      await api.invoke('db_save_audio_locally', { transcriptionId: id, audioData: list });
      const save = performance.now() - t;
      t = performance.now();
      const back = await api.invoke('db_read_local_audio', { transcriptionId: id });
      const read = performance.now() - t;
      t = performance.now();
      const bytes = Uint8Array.from(back);
      const fromList = performance.now() - t;
      if (bytes.length !== count || bytes[count - 1] !== pcm[count - 1]) throw new Error('read back other audio');
      t = performance.now();
      await api.invoke('save_audio_to_downloads', { bytes: back, filename: `${id}.pcm` });
      const download = performance.now() - t;
      return { save, read, download, toList, fromList };
    }, RECORDING_S * 16000 * 2, i);
    for (const key of Object.keys(times)) times[key].push(run[key]);
    console.log(`run ${i + 1}: ${Object.keys(times).map((k) => `${k} ${run[k].toFixed(1)} ms`).join(', ')}`);
  }
  const written = fs.readdirSync(downloads).map((name) => fs.statSync(path.join(downloads, name)).size);
  if (written.length !== runs || written.some((size) => size !== RECORDING_S * 16000 * 2))
    throw new Error(`Downloads holds ${written.join(', ')} bytes`);
} finally {
  await s.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`\n${runs} runs, ${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}, goal ${GOAL_MS} ms`);
const names = {
  save: 'db_save_audio_locally',
  read: 'db_read_local_audio',
  download: 'save_audio_to_downloads',
  toList: 'page: typed array to list',
  fromList: 'page: Uint8Array.from(list)',
};
for (const [key, name] of Object.entries(names))
  console.log(`${name} of ${RECORDING_S} s: median ${median(times[key]).toFixed(1)} ms, max ${Math.max(...times[key]).toFixed(1)} ms`);
