// Key release to final result against the local service's recognition, with a client that speaks
// the program's sequence (connect at the release, auth, config, the whole recording, stop), for
// about 3 s and 7 s of espeak-ng speech, beside the stand-in's scripted answer on the same road.
//   node bench/service/recognition_latency.mjs [--runs N] [--service DIR]
// --service takes the service from another checkout's service/ folder (to measure an older one).
// One unmeasured recording first loads what a first recording would; then N runs (default 5) each,
// median, minimum and maximum, and the word error rate of what came back.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launchStandin } from '../../tests/standin/lib/harness.mjs';
import { runNative } from '../../tests/standin/test/native_client.mjs';
import { say, seconds, wordErrors } from '../../tests/standin/test/speech.mjs';

const { values } = parseArgs({ options: { runs: { type: 'string', default: '5' }, service: { type: 'string' } } });
const runs = Number(values.runs);
const serviceDir = path.resolve(values.service ?? new URL('../../service', import.meta.url).pathname);
const { startLocalService } = await import(path.join(serviceDir, 'lib/start.mjs'));

const SPEECH = {
  '3 s': 'please send me the report by friday morning',
  '7 s': 'we will meet at the office next week to talk about the new project, and i think the price is too high for us',
};

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function timed(url, audio, token) {
  const t0 = performance.now();
  const events = await runNative(url, { audio, token });
  const ms = performance.now() - t0;
  const last = events.at(-1) ?? '';
  const final = /^text:/.test(last) ? JSON.parse(last.slice(5)) : null;
  if (final?.type === 'error') return { ms, failed: final.message };
  if (final?.is_final !== true) throw new Error(`no final result: ${events.join(' | ')}`);
  return { ms, text: final.text };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-recognition-bench-'));
const printed = [];
const service = await startLocalService({ dir: path.join(dir, 'data'), port: 0, stderr: 'pipe', onLine: (line) => printed.push(line) });
const standin = await launchStandin();
try {
  const email = 'bench@example.com';
  const reg = await fetch(`${service.url}/auth/register`, {
    method: 'POST', headers: { 'content-type': 'application/json', origin: 'app://localhost' },
    body: JSON.stringify({ email, password: 'Secret123', name: 'Bench' }),
  });
  const { access_token: token } = await reg.json();
  if (!token) throw new Error(`no account: ${reg.status}`);
  // The mailed code, printed by the service, confirms the address.
  for (const end = Date.now() + 20000; !printed.some((l) => l.includes(email)); await new Promise((r) => setTimeout(r, 20)))
    if (Date.now() > end) throw new Error(`no code printed: ${printed.join(' | ')}`);
  const code = printed.find((l) => l.includes(email)).match(/(\d{6})$/)?.[1];
  await fetch(`${service.url}/auth/verify-email`, {
    method: 'POST', headers: { 'content-type': 'application/json', origin: 'app://localhost' }, body: JSON.stringify({ email, code }),
  });
  console.log(`service ${serviceDir}; ${os.availableParallelism()} processors, load ${os.loadavg()[0].toFixed(1)}`);
  for (const [name, sentence] of Object.entries(SPEECH)) {
    const audio = say(sentence);
    await timed(service.url, audio, token);
    const local = [];
    const scripted = [];
    const failed = [];
    let errors = 0;
    let said = 0;
    for (let i = 0; i < runs; i++) {
      const r = await timed(service.url, audio, token);
      scripted.push((await timed(standin.url, audio, 'bench')).ms);
      // A recognition that failed (a piece past its stall limit on a busy machine) is counted apart.
      if (r.failed) {
        failed.push(r.ms);
        continue;
      }
      local.push(r.ms);
      const e = wordErrors(sentence, r.text);
      errors += e.errors;
      said += e.words;
    }
    const f = (xs) => (xs.length ? `median ${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)})` : 'none');
    const wer = said ? `${((errors / said) * 100).toFixed(0)} %` : '-';
    const failures = failed.length ? `, ${failed.length} failed after ${f(failed)}` : '';
    console.log(`${name} (${seconds(audio).toFixed(1)} s of speech): local service ${f(local)}, WER ${wer}${failures}; stand-in's scripted answer ${f(scripted)}`);
  }
  console.log(`load ${os.loadavg()[0].toFixed(1)}`);
} finally {
  await standin.stop();
  await service.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
