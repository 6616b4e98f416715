// The recogniser on real pocketsphinx and espeak-ng speech: a recording cut at its pauses comes back
// as its pieces' words in order, decoded side by side; a recording is not held up by a stalled one
// beside it; a decoder child that dies or stalls, or the decoder process itself dying, fails that
// recording only, and the next one is recognised.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Recognizer, recognitionMissing } from '../../service/lib/recognizer/recognizer.mjs';
import { splitAtPauses } from '../../service/lib/recognizer/split.mjs';
import { RATE, say } from '../standin/test/speech.mjs';

const skip = recognitionMissing().length > 0 && 'pocketsphinx is not installed';
const SENTENCES = ['the weather is nice today', 'please send me the report by friday morning', 'the children played in the park'];
const silence = (seconds) => Buffer.alloc(Math.round(seconds * RATE) * 2);
const LONG = 'we will meet at the office next week to talk about the new project and the price of it';

// Waits for `condition()` to hold, checking every 10 ms, for at most `ms`.
async function until(condition, ms, what) {
  for (const end = Date.now() + ms; !condition(); ) {
    if (Date.now() > end) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const signal = (pid, name) => {
  try {
    process.kill(pid, name);
  } catch {} // already gone
};

let recognizer;
let spoken;
before(async () => {
  if (skip) return;
  // Generous: the tests may run on a busy machine. Three pieces at once whatever the processor count
  // (it sets the default), so that a two-processor machine can show three decoding side by side.
  recognizer = new Recognizer({ limitMs: () => 120000, parallel: SENTENCES.length });
  spoken = SENTENCES.map((s) => say(s));
  await recognizer.start();
});
after(() => recognizer?.close());

test('recogniser: a recording cut at its pauses gives its pieces words in order, decoded side by side', { skip }, async () => {
  const recording = Buffer.concat([silence(0.3), ...spoken.flatMap((pcm) => [pcm, silence(0.7)])]);
  const pieces = splitAtPauses(recording);
  assert.equal(pieces.length, 3);
  const alone = [];
  for (const pcm of pieces) alone.push(await recognizer.recognize(pcm));
  assert.ok(alone.every(Boolean), `every piece is heard alone: ${JSON.stringify(alone)}`);

  // Each piece's child is stopped as it starts: all three stopped at once means no piece waited for
  // another's result.
  const stopped = new Set();
  const hold = (pid) => {
    signal(pid, 'SIGSTOP');
    stopped.add(pid);
  };
  recognizer.on('decoding', hold);
  const heard = recognizer.recognize(recording);
  try {
    await until(() => stopped.size === 3, 30000, 'three pieces decoding at once');
  } finally {
    recognizer.off('decoding', hold);
    for (const pid of stopped) signal(pid, 'SIGCONT');
  }
  assert.equal(await heard, alone.join(' '));
});

test('recogniser: a recording is recognised while a stalled one beside it waits, which then ends too', { skip }, async () => {
  const expected = await recognizer.recognize(spoken[0]);
  let held;
  recognizer.once('decoding', (pid) => {
    signal(pid, 'SIGSTOP');
    held = pid;
  });
  const first = recognizer.recognize(say(LONG));
  await until(() => held !== undefined, 30000, 'the first recording decoding');
  try {
    assert.equal(await recognizer.recognize(spoken[0]), expected);
  } finally {
    signal(held, 'SIGCONT');
  }
  assert.match(await first, /\w/);
});

test('recogniser: a decoder that dies or stalls fails its recording only, and the next is recognised', { skip }, async () => {
  const cases = [
    ['a child killed', (pid) => signal(pid, 'SIGKILL'), /pocketsphinx failed: the decoder ended without a result/],
    ['a child stalled', (pid) => signal(pid, 'SIGSTOP'), /pocketsphinx failed: the decoder took too long/],
    ['the decoder process killed', (pid, r) => r.process.child.kill('SIGKILL'), /pocketsphinx failed: the decoder process ended \(SIGKILL\)/],
  ];
  const expected = await recognizer.recognize(spoken[1]);
  const long = say(LONG);
  for (const [name, fault, message] of cases) {
    // A short limit for the faulty recording, then the usual one.
    const faulty = new Recognizer({ limitMs: () => 1000 });
    try {
      await faulty.start();
      faulty.once('decoding', (pid) => fault(pid, faulty));
      await assert.rejects(faulty.recognize(long), message, name);
      faulty.limitMs = recognizer.limitMs;
      assert.equal(await faulty.recognize(spoken[1]), expected, `${name}: the next recording`);
    } finally {
      faulty.close();
    }
  }
});
