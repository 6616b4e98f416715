#!/usr/bin/env node
// The local service at 1,000, 10,000 and 100,000 transcriptions of one user (a real data folder,
// the service started as scripts/run starts it): one dictation's writes (its row and a 10 s
// recording), the first history page, and the longest wait of a small request while another
// client writes dictations without pause.
//
//   node bench/service/service.mjs [sizes, default 1000,10000,100000] [--dir DIR]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { Accounts } from '../../service/lib/auth.mjs';
import { startLocalService } from '../../service/lib/start.mjs';
import { Store } from '../../service/lib/store.mjs';
import { bindStore } from '../../service/lib/stored_state.mjs';
import { WebData } from '../../service/lib/web_api.mjs';

const { values, positionals } = parseArgs({ allowPositionals: true, options: { dir: { type: 'string' } } });
const sizes = (positionals[0] ?? '1000,10000,100000').split(',').map(Number);
const base = values.dir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-service-bench-'));
const PASSWORD = 'Secret123';
const RECORDING = Buffer.alloc(10 * 32000, 1); // 10 s of 16 kHz 16-bit mono
const RUNS = 20;

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const median = (xs) => quantile(xs, 0.5);
const ms = (n) => `${n.toFixed(2)} ms`;

// A data folder holding one verified account with `count` transcriptions, written straight into
// the database in one transaction.
function prefill(dir, count) {
  const store = new Store(dir);
  const accounts = new Accounts({ strict: true });
  const webData = new WebData();
  bindStore(store, accounts, webData);
  store.doc('secret', null).set('bench-secret');
  store.begin();
  const user = accounts.create({ email: 'bench@example.com', password: PASSWORD });
  const history = webData.of(user.id).transcriptions;
  const start = Date.parse('2020-01-01T00:00:00Z');
  for (let i = 0; i < count; i++) {
    const at = new Date(start + i * 60_000).toISOString();
    history.set(`t-${i}`, { id: `t-${i}`, raw_text: `dictation number ${i} with a few words in it`, formatted_text: `Dictation number ${i} with a few words in it.`, timestamp: at, duration_seconds: 4.2, language: 'en', paste_count: 1, created_at: at, updated_at: at });
  }
  store.commit();
  store.close();
}

async function call(url, method, route, { token, json, form } = {}) {
  const t0 = performance.now();
  const res = await fetch(url + route, {
    method,
    headers: { ...(json ? { 'content-type': 'application/json' } : {}), ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: json ? JSON.stringify(json) : form,
  });
  await res.arrayBuffer();
  if (res.status !== 200) throw new Error(`${method} ${route}: ${res.status}`);
  return performance.now() - t0;
}

function recordingForm(userId, id) {
  const form = new FormData();
  form.append('user_id', userId);
  form.append('transcription_id', id);
  form.append('audio_duration_ms', '10000');
  form.append('privacy_mode', 'false');
  form.append('file', new Blob([RECORDING], { type: 'audio/wav' }), 'recording.wav');
  return form;
}

// One dictation's writes as the program and its pages make them: the row, then the recording.
async function dictation(s, token, userId, n) {
  const id = `bench-${n}-${Math.random().toString(36).slice(2)}`;
  const row = await call(s.url, 'POST', '/api/transcriptions', { token, json: { id, raw_text: 'a new dictation', timestamp: new Date().toISOString(), duration_seconds: 10 } });
  const upload = await call(s.url, 'POST', '/storage/audio', { token, form: recordingForm(userId, id) });
  return { row, upload, both: row + upload };
}

const rows = [];
process.stdout.write(`processors ${os.availableParallelism()}, load ${os.loadavg()[0].toFixed(1)}; data in ${base}\n`);
for (const count of sizes) {
  const dir = path.join(base, `n${count}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const t0 = performance.now();
  prefill(dir, count);
  const filled = performance.now() - t0;
  const s = await startLocalService({ dir, port: 0, stderr: 'pipe' });
  try {
    const login = await (await fetch(`${s.url}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'bench@example.com', password: PASSWORD }) })).json();
    const token = login.access_token;
    const me = await (await fetch(`${s.url}/auth/me`, { headers: { authorization: `Bearer ${token}` } })).json();
    const writes = [];
    for (let i = 0; i < RUNS; i++) writes.push(await dictation(s, token, me.id, i));
    const pages = [];
    for (let i = 0; i < RUNS; i++) pages.push(await call(s.url, 'GET', '/api/transcriptions?limit=50&offset=0', { token }));
    // A reader's small requests, first alone, then while a writer makes dictations without pause.
    const readFor = async (seconds) => {
      const waits = [];
      for (const end = performance.now() + seconds * 1000; performance.now() < end; ) waits.push(await call(s.url, 'GET', '/api/transcriptions/t-0', { token }));
      return waits;
    };
    const alone = await readFor(2);
    let writing = true;
    let written = 0;
    const writer = (async () => {
      while (writing) {
        await dictation(s, token, me.id, 1000 + written);
        written++;
      }
    })();
    const beside = await readFor(5);
    writing = false;
    await writer;
    const row = {
      count, filled, row: median(writes.map((w) => w.row)), upload: median(writes.map((w) => w.upload)), both: median(writes.map((w) => w.both)),
      page: median(pages), aloneMax: Math.max(...alone), besideMax: Math.max(...beside), besideMedian: median(beside), aloneP99: quantile(alone, 0.99), besideP99: quantile(beside, 0.99), besideN: beside.length, written,
    };
    rows.push(row);
    process.stdout.write(`${count} transcriptions (filled in ${ms(filled)}): dictation writes ${ms(row.both)} (row ${ms(row.row)}, recording ${ms(row.upload)}), first history page ${ms(row.page)}; a small read waits at most ${ms(row.aloneMax)} alone (p99 ${ms(row.aloneP99)}), ${ms(row.besideMax)} beside a writer (p99 ${ms(row.besideP99)}, median ${ms(row.besideMedian)}, ${row.besideN} reads, ${written} dictations written)\n`);
  } finally {
    await s.stop();
  }
}
if (rows.length > 1) {
  const [first] = rows;
  const last = rows.at(-1);
  process.stdout.write(`${last.count} against ${first.count}: dictation writes ${(last.both / first.both).toFixed(2)}x, first page ${(last.page / first.page).toFixed(2)}x (goal 1.5x); longest wait beside a writer ${ms(Math.max(...rows.map((r) => r.besideMax)))} (goal 10 ms)\n`);
}
if (!values.dir) fs.rmSync(base, { recursive: true, force: true });
