// The history's push and pull on the real program, through its page bridge, against the stand-in:
//   - push: 10,000 marked rows of the signed-in user sent by the home page's automatic push (pages of
//     500 read through the bridge, batches of 100 to the service, each batch marked synced);
//   - pull: 2,000 records of another user on the service, brought in by the home page's automatic
//     pull from no cursor (pages of 100, each record merged through the bridge).
// Each run is timed from the start time the operation stores as its cursor at its end to the moment
// that cursor appears in the database file (read every 25 ms), so it holds the whole operation and
// nothing of the page's loading. The other half of the home page's run is kept idle meanwhile (the
// push's pull asks from a time ahead; the pull's user has nothing marked). Median and max over the
// runs; aim: push under 10 s, pull under 5 s. Not run by CI.
//
// Run inside the headless desktop after a test build:
//   scripts/test-env node bench/e2e/sync.mjs [build dir, default build/test] [runs, default 3]
//
// Figures (8 cores shared with other builds and tests, load about 6, 3 runs):
//   push of 10,000 marked rows: median 6391 ms, max 7710 ms (100 batches, about 40 ms apart: the POST
//                               and the batch's mark; 8.4-12.9 s in single runs at loads of 10-17)
//   pull of 2,000 records:      median 2178 ms, max 2213 ms (15-25 s while each record was its own
//                               write: every write commits to disk, about 8 ms here against 2 ms for
//                               a read; now a page of 100 is one write)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../tests/e2e/lib/driver.mjs';
import { findFile, queryDatabase, waitFor } from '../../tests/e2e/lib/dictation.mjs';
import { storeTokens } from '../../tests/e2e/lib/web_session.mjs';
import { launchStandin } from '../../tests/standin/lib/harness.mjs';

const build = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 3);
const PUSH_ROWS = 10_000;
const PULL_RECORDS = 2_000;
const GOALS_MS = { push: 10_000, pull: 5_000 };
const FAR_AHEAD = '2100-01-01T00:00:00.000Z';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const record = (id, userId, i) => {
  const text = `Bench row ${i}: the quarterly numbers go out on Friday after the review.`;
  return {
    id, user_id: userId, raw_text: text, formatted_text: text, duration_seconds: 3,
    timestamp: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    app_context: JSON.stringify({ app_name: 'code', window_title: 'notes.md - Editor' }),
  };
};

// Where the time goes: the service's requests of the run on its own clock (their number, the time from
// the first to the last, the median gap between two and the preflights among them).
function where(what, entries, route) {
  const asked = entries.filter((e) => e.kind === 'request' && e.path === route);
  const calls = asked.filter((e) => e.method !== 'OPTIONS');
  const gaps = calls.slice(1).map((e, i) => e.ms - calls[i].ms);
  console.log(`  ${what}: ${calls.length} requests over ${calls.at(-1)?.ms - calls[0]?.ms} ms, median gap ${median(gaps)} ms, ` +
    `${asked.length - calls.length} preflights`);
}

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-bench-sync-'));
// The test build's page speaks only to the stand-in port it was configured with.
const apiHost = /VOXLANE_API_HOST:\w+=http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8'));
const standin = await launchStandin(apiHost ? { args: ['--port', apiHost[1]] } : {});
const pusher = await standin.account({ email: 'bench-push@example.com', onboarded: true });
const puller = await standin.account({ email: 'bench-pull@example.com', onboarded: true });
const s = await startSession({
  program: path.join(build, 'voxlane'),
  env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
});

// Saves the rows from the page, many calls at a time (a save leaves the row marked for the next push),
// a part per script so that none runs into the driver's script time limit.
async function saveRows(rows) {
  for (let part = 0; part < rows.length; part += 1000) {
    const saved = await s.browser.executeAsync((list, done) => {
      const invoke = window.__VOXLANE__.invoke;
      (async () => {
        for (let i = 0; i < list.length; i += 200)
          await Promise.all(list.slice(i, i + 200).map((transcription) => invoke('db_save_transcription', { transcription })));
      })().then(() => done(true), (e) => done(String(e)));
    }, rows.slice(part, part + 1000));
    if (saved !== true) throw new Error(`saving the rows failed: ${saved}`);
  }
}

// A page without the automatic sync, signed in as `who`.
async function showStylePage(who) {
  await storeTokens(s, who);
  await s.browser.url('app://localhost/style');
  await s.waitForBridge();
}

// Loads the home page and waits for the cursor `name` of the user to be stored anew; returns the time
// from the start it stores to the moment it was seen.
async function timeHomeRun(file, name, who) {
  const key = `${name}_${who.user.id}`;
  const read = async () => (await queryDatabase(file, 'SELECT value FROM local_settings WHERE key = @key', { key }))[0]?.value ?? '';
  const before = await read();
  await s.browser.url('app://localhost/');
  let stored;
  await waitFor(async () => {
    stored = await read();
    return stored && stored !== before;
  }, `${name} to be stored`, 120_000, 25);
  return Date.now() - Date.parse(stored);
}

const times = { push: [], pull: [] };
try {
  await s.switchTo('main');
  await showStylePage(pusher);
  const file = await waitFor(() => findFile(dataHome, 'voxlane.db'), 'the database file');
  const rows = Array.from({ length: PUSH_ROWS }, (_, i) => record(`bench-push-${i}`, pusher.user.id, i));

  for (let run = 0; run < runs; run++) {
    const seeded = Date.now();
    await saveRows(rows);
    await s.call('db_set_setting', { key: `last_pull_timestamp_${pusher.user.id}`, value: FAR_AHEAD });
    const marked = await s.call('db_get_transcriptions_to_sync', { userId: pusher.user.id, limit: PUSH_ROWS + 1 });
    if (marked.length !== PUSH_ROWS) throw new Error(`${marked.length} marked rows, not ${PUSH_ROWS}`);
    console.log(`push ${run + 1}: ${PUSH_ROWS} rows saved and marked in ${Date.now() - seeded} ms`);
    const logFrom = (await standin.log()).length;
    const ms = await timeHomeRun(file, 'last_sync_timestamp', pusher);
    where('push', (await standin.log()).slice(logFrom), '/api/transcriptions/sync');
    const left = await s.call('db_get_transcriptions_to_sync', { userId: pusher.user.id, limit: 1 });
    const onService = (await standin.data(pusher.user.id)).transcriptions.length;
    if (left.length !== 0 || onService !== PUSH_ROWS) throw new Error(`after the push: ${left.length} still marked, ${onService} on the service`);
    times.push.push(ms);
    console.log(`push ${run + 1}: ${ms} ms`);
    await showStylePage(pusher);
  }

  // The puller's records reach the service as another machine's push would send them.
  const records = Array.from({ length: PULL_RECORDS }, (_, i) => record(`bench-pull-${i}`, puller.user.id, i));
  for (let i = 0; i < records.length; i += 100) {
    const res = await fetch(new URL('/api/transcriptions/sync', standin.url), {
      method: 'POST',
      headers: { authorization: `Bearer ${puller.access_token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ transcriptions: records.slice(i, i + 100).map(({ user_id: _u, ...r }) => r) }),
    });
    if (!res.ok) throw new Error(`seeding the service: ${res.status} ${await res.text()}`);
  }
  await showStylePage(puller);
  for (let run = 0; run < runs; run++) {
    // No cursor: the pull asks for everything.
    await s.call('db_set_setting', { key: `last_pull_timestamp_${puller.user.id}`, value: '' });
    const logFrom = (await standin.log()).length;
    const ms = await timeHomeRun(file, 'last_pull_timestamp', puller);
    where('pull', (await standin.log()).slice(logFrom), '/api/transcriptions');
    const [{ n }] = await queryDatabase(file, 'SELECT count(*) AS n FROM transcriptions WHERE user_id = @user', { user: puller.user.id });
    if (n !== PULL_RECORDS) throw new Error(`after the pull: ${n} rows, not ${PULL_RECORDS}`);
    times.pull.push(ms);
    console.log(`pull ${run + 1}: ${ms} ms`);
    await showStylePage(puller);
  }
} finally {
  await s.close();
  await standin.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}
console.log(`\n${runs} runs, ${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}`);
let failed = 0;
for (const [what, label] of [['push', `push of ${PUSH_ROWS} marked rows`], ['pull', `pull of ${PULL_RECORDS} records`]]) {
  const ok = median(times[what]) < GOALS_MS[what];
  if (!ok) failed++;
  console.log(`${label}: median ${median(times[what])} ms, max ${Math.max(...times[what])} ms (aim ${GOALS_MS[what]} ms) ${ok ? 'ok' : 'over'}`);
}
console.log(`${2 - failed} passed, ${failed} failed`);
