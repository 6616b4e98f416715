// A minute's recording through the three commands the home page stores, reads and downloads recordings
// with, on the real program with the home page shown (signed in against the stand-in). Per run:
//   - db_save_audio_locally of 60 s of 16 kHz PCM (1,920,000 bytes), sent as the page sends it: the
//     byte list built from the PCM (page), then the call (bridge and native side);
//   - db_read_local_audio of it: the call, then the bytes made from the answered list (page);
//   - save_audio_to_downloads of its WAV (44-byte header before the PCM): WAV and byte list (page),
//     then the call;
//   - Download on the history row of that recording: from the click to the complete file in the
//     Downloads folder, through the page's own code (read, WAV, save), polled every 5 ms.
// The page's share is built in the page's way (a plain loop into an array, Uint8Array.from, the header
// put before the bytes). Median and max over the runs; aim: each command under 500 ms. Not run by CI.
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/web_path.mjs [build dir, default build/test] [runs, default 5]
//
// Figures (8 cores shared, load average 15, 5 runs; ms, median / max, with the page's share and the
// call's):
//   db_save_audio_locally      1796 / 3314   page 178 (the byte list), call 1615
//   db_read_local_audio        1220 / 1904   page 14 (Uint8Array.from), call 1206
//   save_audio_to_downloads    1166 / 1249   page 65 (WAV and byte list), call 1098
//   Download click to file     1997 / 2574
// All above the aim, and nearly all of it is the call: the 1.92 million numbers cross the bridge as
// JSON text each way (decoding an answer of that size alone takes the page about 440 ms, encoding a
// request about 36 ms). The page's own conversions stay under 200 ms.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import { waitFor } from '../../tests/e2e/lib/dictation.mjs';
import { privateFolders } from '../../tests/e2e/lib/private_folders.mjs';
import { storeTokens } from '../../tests/e2e/lib/web_session.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 5);
const RECORDING_S = 60;
const PCM_BYTES = RECORDING_S * 16000 * 2;
const GOAL_MS = 500;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const folders = privateFolders('voxlane-bench-web-path-');
// The test build's page speaks only to the stand-in port it was configured with.
const apiHost = /VOXLANE_API_HOST:\w+=http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
const standin = await launchStandin(apiHost ? { args: ['--port', apiHost[1]] } : {});
const account = await standin.account({ email: 'bench@example.com', onboarded: true });
const s = await startSession({ program: path.join(build, 'voxlane'), env: { ...folders.env, VOXLANE_API_URL: standin.url } });
const rows = [];
try {
  await s.switchTo('main');
  await storeTokens(s, account);
  for (let i = 0; i < runs; i++) {
    const id = crypto.randomUUID();
    await s.browser.url('app://localhost/');
    await s.waitForBridge();
    await waitFor(() => s.execute(() => document.querySelector('[data-page="HomePage"]') !== null), 'the home page', 60000);

    const phases = await s.execute(async (recordId, bytes) => {
      const invoke = window.__VOXLANE__.invoke;
      const pcm = new Uint8Array(bytes);
      const samples = new Int16Array(pcm.buffer);
      for (let j = 0; j < samples.length; j++) samples[j] = Math.round(8000 * Math.sin(j / 7));
      const list = (from) => {
        const out = new Array(from.length);
        for (let j = 0; j < from.length; j++) out[j] = from[j];
        return out;
      };
      const at = () => performance.now();
      const t0 = at();
      const saveList = list(pcm);
      const t1 = at();
      await invoke('db_save_audio_locally', { transcriptionId: recordId, audioData: saveList });
      const t2 = at();
      const answered = await invoke('db_read_local_audio', { transcriptionId: recordId });
      const t3 = at();
      const read = Uint8Array.from(answered);
      const t4 = at();
      // For comparison: the typed array's constructor over the same list.
      const constructed = new Uint8Array(answered);
      const constructor = at() - t4;
      const wav = new Uint8Array(44 + read.length);
      const view = new DataView(wav.buffer);
      view.setUint32(4, 36 + read.length, true);
      view.setUint32(40, read.length, true);
      wav.set(read, 44);
      const wavList = list(wav);
      const t5 = at();
      if (constructed.length !== read.length) throw new Error('the constructor made another length');
      // For comparison: the page's JSON share of a call, as the bridge script encodes a request and
      // decodes an answer of this size.
      const s0 = at();
      const request = JSON.stringify({ c: 'db_save_audio_locally', a: { transcriptionId: recordId, audioData: saveList } });
      const s1 = at();
      const answerText = JSON.stringify(answered);
      const s2 = at();
      JSON.parse(answerText);
      const json = { stringify: s1 - s0, parse: at() - s2, chars: request.length };
      const t5b = at();
      await invoke('save_audio_to_downloads', { bytes: wavList, filename: `bench-${recordId}.wav` });
      const t6 = at();
      return {
        same: read.length === pcm.length && read.every((b, j) => b === pcm[j]),
        save: { page: t1 - t0, call: t2 - t1 },
        read: { call: t3 - t2, page: t4 - t3 },
        download: { page: t5 - t4 - constructor, call: t6 - t5b },
        constructor,
        json,
      };
    }, id, PCM_BYTES);
    if (!phases.same) throw new Error('db_read_local_audio answered other bytes than were saved');

    await s.call('db_save_transcription', { transcription: {
      id, user_id: account.user.id, raw_text: 'Bench row.', formatted_text: 'Bench row.', timestamp: new Date().toISOString(),
      duration_seconds: RECORDING_S, audio_file_path: `local://${id}` } });
    await s.browser.refresh();
    await s.waitForBridge();
    const button = `[data-transcription-id="${id}"] button[aria-label="Download"]`;
    await waitFor(async () => (await s.browser.$(button)).isExisting(), 'the row\'s Download button', 60000);
    // The history renders its list again once its first load settles; the click waits for that.
    await pause(1000);
    const file = path.join(folders.downloads, `voxlane-${id.slice(0, 8)}.wav`);
    const element = await s.browser.$(button);
    const clicked = performance.now();
    await element.click();
    while (!(fs.existsSync(file) && fs.statSync(file).size === PCM_BYTES + 44)) {
      if (performance.now() - clicked > 60000) throw new Error('the downloaded file did not appear');
      await pause(5);
    }
    const click = performance.now() - clicked;
    rows.push({ ...phases, click });
    const f = (p) => `${p.page.toFixed(0)} + ${p.call.toFixed(0)}`;
    console.log(`run ${i + 1}: save ${f(phases.save)} ms, read ${f(phases.read)} ms, download ${f(phases.download)} ms, Download click to file ${click.toFixed(0)} ms`);
  }
} finally {
  await s.close();
  await standin.stop();
  folders.remove();
}

const total = (p) => p.page + p.call;
console.log(`\n${runs} runs of ${RECORDING_S} s (${PCM_BYTES} bytes), ${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}, goal ${GOAL_MS} ms`);
for (const name of ['save', 'read', 'download']) {
  const label = { save: 'db_save_audio_locally', read: 'db_read_local_audio', download: 'save_audio_to_downloads' }[name];
  const all = rows.map((r) => total(r[name]));
  const page = rows.map((r) => r[name].page);
  const call = rows.map((r) => r[name].call);
  console.log(`${label.padEnd(24)} median ${median(all).toFixed(0)} ms, max ${Math.max(...all).toFixed(0)} ms (page ${median(page).toFixed(0)} ms, call ${median(call).toFixed(0)} ms)`);
}
console.log(`${'page JSON.stringify'.padEnd(24)} median ${median(rows.map((r) => r.json.stringify)).toFixed(0)} ms of a request (${rows[0].json.chars} characters)`);
console.log(`${'page JSON.parse'.padEnd(24)} median ${median(rows.map((r) => r.json.parse)).toFixed(0)} ms of an answer`);
console.log(`${'new Uint8Array(list)'.padEnd(24)} median ${median(rows.map((r) => r.constructor)).toFixed(0)} ms (beside Uint8Array.from)`);
const clicks = rows.map((r) => r.click);
console.log(`${'Download click to file'.padEnd(24)} median ${median(clicks).toFixed(0)} ms, max ${Math.max(...clicks).toFixed(0)} ms`);
