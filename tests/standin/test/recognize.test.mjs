// --recognize: an espeak-ng sentence sent as the program records it from the test desktop's
// microphone comes back as a final result sharing most of its words; a recording whose decoder dies is answered with the error the program shows;
// without pocketsphinx the flag is refused clearly.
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
    // The e2e tests' dictation hears this sentence through the same capture.
    const audio = say(SENTENCE, { capture: true });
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

// The process ids whose parent is `pid`.
function childrenOf(pid) {
  const ids = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) ids.push(Number(name));
    } catch {} // gone meanwhile
  }
  return ids;
}

test('service: a recording whose decoder dies is answered with the error, and the next is recognised', { skip: recognitionMissing().length > 0 && 'pocketsphinx is not installed' }, async () => {
  const standin = await launchStandin({ args: ['--recognize'] });
  try {
    const decoder = childrenOf(standin.process.pid).find((pid) => fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('decoder.py'));
    const answer = runNative(standin.url, { audio: say(`${SENTENCE} and we will meet at the office next week to talk about it`) });
    let killed = null;
    for (const end = Date.now() + 60000; killed === null; await new Promise((r) => setTimeout(r, 10))) {
      if (Date.now() > end) throw new Error('no decoder child within 60 s');
      const [child] = childrenOf(decoder);
      if (child) process.kill((killed = child), 'SIGKILL');
    }
    assert.equal((await answer).at(-1), 'text:{"type":"error","message":"Recognition failed"}');
    const final = JSON.parse((await runNative(standin.url, { audio: say(SENTENCE) })).at(-1).replace(/^text:/, ''));
    assert.equal(final.is_final, true);
    assert.match(final.text, /\w/);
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
