// --recognize: an espeak-ng sentence sent as the recording comes back as a final result sharing
// most of its words; without pocketsphinx the flag is refused clearly.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { test } from 'node:test';

import { launchStandin } from '../lib/harness.mjs';
import { recognitionMissing } from '../../../service/lib/recognize.mjs';
import { runNative } from './native_client.mjs';
import { say } from './speech.mjs';

const server = new URL('../server.mjs', import.meta.url).pathname;
const SENTENCE = 'the weather is nice today';

test('a spoken sentence comes back as a final sharing most of its words', { skip: recognitionMissing().length > 0 && 'pocketsphinx is not installed' }, async () => {
  const standin = await launchStandin({ args: ['--recognize'] });
  try {
    const audio = say(SENTENCE);
    const events = await runNative(standin.url, { audio });
    const final = JSON.parse(events.at(-1).replace(/^text:/, ''));
    assert.equal(final.is_final, true);
    const heard = new Set(final.text.split(/\s+/));
    const shared = SENTENCE.split(' ').filter((w) => heard.has(w));
    assert.ok(shared.length * 2 >= SENTENCE.split(' ').length, `heard "${final.text}"`);
    const log = await standin.log();
    assert.equal(log.find((e) => e.kind === 'recognized').text, final.text);
    // A scripted text still wins over recognition.
    await standin.setScenario({ transcribe: { default: { text: 'scripted' } } });
    assert.match((await runNative(standin.url, { audio })).at(-1), /"text":"scripted"/);
  } finally {
    await standin.stop();
  }
});

test('without the model --recognize is refused with a clear message', () => {
  const r = spawnSync(process.execPath, [server, '--recognize'], {
    env: { ...process.env, VOXLANE_STANDIN_SPHINX_MODEL: '/nonexistent/model' }, encoding: 'utf8', timeout: 20000,
  });
  assert.equal(r.status, 2);
  assert.match(r.stderr, /^standin: --recognize needs pocketsphinx's Python bindings and its en-us model \(Debian packages python3-pocketsphinx and pocketsphinx-en-us, installed by scripts\/setup\); missing: \/nonexistent\/model\/en-us/);
});
