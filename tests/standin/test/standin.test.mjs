// Start-up, the scenario file, the control API, the log file and the test-token helper.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { makeTestToken, readTestToken } from '../../../service/lib/token.mjs';
import { runNative } from './native_client.mjs';

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-test-'));
const scenarioFile = path.join(dir, 'scenario.json');
const logFile = path.join(dir, 'log.jsonl');
let standin;
before(async () => {
  fs.writeFileSync(scenarioFile, JSON.stringify({ transcribe: { attempts: [{ text: 'from the file' }] } }));
  standin = await launchStandin({ args: ['--scenario', scenarioFile, '--log', logFile] });
});
after(async () => {
  await standin?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('listens on 127.0.0.1, serves the scenario file per attempt, and resets to it', async () => {
  assert.match(standin.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  const final = (t) => `text:{"type":"transcription","text":"${t}","is_final":true}`;
  assert.equal((await runNative(standin.url)).at(-1), final('from the file'));
  assert.equal((await runNative(standin.url)).at(-1), final('Hello from the stand-in.'));
  await standin.reset();
  assert.equal((await runNative(standin.url)).at(-1), final('from the file'));
});

test('the log file holds the same JSON lines as the control API, without control traffic', async () => {
  await standin.reset();
  await runNative(standin.url);
  const entries = await standin.waitForLog((e) => e.kind === 'closed');
  const fileLines = fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.deepEqual(fileLines, entries);
  assert.ok(!entries.some((e) => e.path?.startsWith('/_standin/')));
});

test('control API: a bad scenario is refused and keeps the old one; unknown routes give 404', async () => {
  const cases = [
    ['POST', '/_standin/scenario', 'not json', 400],
    ['POST', '/_standin/scenario', '[1,2]', 400],
    ['POST', '/_standin/scenario', '{"transcribe":{"attempts":[{"auth":"maybe"}]}}', 400],
    ['GET', '/no/such/route', undefined, 404],
  ];
  for (const [method, route, body, status] of cases) {
    const res = await fetch(standin.url + route, { method, body });
    assert.equal(res.status, status, `${method} ${route}`);
  }
  assert.deepEqual(JSON.parse(await (await fetch(standin.url + '/_standin/scenario')).text()),
    { transcribe: { attempts: [{ text: 'from the file' }] } });
});

test('test tokens: three base64url parts without padding, the chosen "sub" and "exp"', async () => {
  const cases = [
    [{ sub: 'user-1', exp: 2000000000 }, { sub: 'user-1', exp: 2000000000 }],
    [{ sub: 'ü-user', exp: 0, claims: { email: 'a@b.c' } }, { sub: 'ü-user', exp: 0, email: 'a@b.c' }],
  ];
  for (const [input, claims] of cases) {
    const token = makeTestToken(input);
    assert.match(token, /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/);
    assert.deepEqual(readTestToken(token), claims);
  }
  const now = Math.floor(Date.now() / 1000);
  const served = readTestToken(await standin.token('u-9', 60));
  assert.equal(served.sub, 'u-9');
  assert.ok(served.exp >= now + 59 && served.exp <= now + 120);
});
