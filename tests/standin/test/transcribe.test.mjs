// /ws/transcribe against an independent client: the replies of each behaviour, the attempts, the
// frame log and the violations it flags.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import net from 'node:net';
import { after, before, test } from 'node:test';
import WebSocket from 'ws';

import { launchStandin } from '../lib/harness.mjs';
import { AUTH, CONFIG, runNative, STOP } from './native_client.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());

const FINAL = (text) => `text:{"type":"transcription","text":"${text}","is_final":true}`;
const DEFAULT_FINAL = FINAL('Hello from the stand-in.');
const violations = (entries) => entries.filter((e) => e.kind === 'violation').map((e) => e.message);

test('a well-behaved session: exact replies, frames in order, one minute of audio in one frame, no violation', async () => {
  await standin.reset();
  const token = await standin.token('user-1');
  const audio = crypto.randomBytes(1_920_000);
  const events = await runNative(standin.url, { token, audio });
  assert.deepEqual(events, ['text:{"type":"auth_ok"}', DEFAULT_FINAL]);

  const log = await standin.waitForLog((e) => e.kind === 'closed');
  const inbound = log.filter((e) => e.dir === 'in' && ['text', 'binary'].includes(e.kind));
  assert.deepEqual(
    inbound.map((e) => [e.step, e.kind, e.text ?? e.length]),
    [['auth', 'text', AUTH(token)], ['config', 'text', CONFIG], ['audio', 'binary', 1_920_000], ['stop', 'text', STOP]],
  );
  assert.equal(inbound[2].sha256, crypto.createHash('sha256').update(audio).digest('hex'));
  const frames = log.filter((e) => e.kind === 'frame');
  assert.deepEqual(frames.map((f) => [f.name, f.fin, f.length]),
    [['text', true, AUTH(token).length], ['text', true, CONFIG.length], ['binary', true, 1_920_000], ['text', true, 19]]);
  assert.deepEqual(violations(log), []);
  assert.ok(log.every((e) => typeof e.ms === 'number' && e.conn === log[0].conn && e.attempt === 1));
});

// One row per behaviour: what the client receives, in order.
const behaviours = [
  ['auth accepted with extra members', { authExtra: { user_id: 'u1', plan: 'pro' } },
    ['text:{"type":"auth_ok","user_id":"u1","plan":"pro"}', DEFAULT_FINAL]],
  ['auth refused with an error text', { auth: 'refuse', authError: 'Invalid token' },
    ['text:{"type":"auth_error","error":"Invalid token"}'], { untilAuthReply: true }],
  ['auth refused without an error text', { auth: 'refuse' }, ['text:{"type":"auth_error"}'], { untilAuthReply: true }],
  ['a status message before auth_ok', { auth: 'status-first' },
    ['text:{"type":"status","message":"authenticating"}'], { untilAuthReply: true }],
  ['a ping as first frame after auth', { auth: 'ping' }, ['ping'], { untilAuthReply: true }],
  ['a binary frame as first frame after auth', { auth: 'binary' }, ['binary:4'], { untilAuthReply: true }],
  ['a close frame with a reason during auth', { auth: 'close', closeCode: 4001, closeReason: 'go away' }, ['close:4001:go away']],
  ['a close frame without a code during auth', { auth: 'close' }, ['close:1005:']],
  ['a non-JSON auth reply', { auth: 'non-json' }, ['text:this is not JSON'], { untilAuthReply: true }],
  ['silence after auth (the result still follows the stop)', { auth: 'silence' }, [DEFAULT_FINAL], { noWaitForAuth: true }],
  ['a final with optional members, in declaration order',
    { text: 'Hi there', extra: { enhanced: true, duration: 2, language: 'en', raw_text: 'hi there' } },
    ['text:{"type":"auth_ok"}',
      'text:{"type":"transcription","text":"Hi there","raw_text":"hi there","is_final":true,"language":"en","duration":2,"enhanced":true}']],
  ['a bare final without "type"', { result: 'bare', text: 'bare' }, ['text:{"type":"auth_ok"}', 'text:{"text":"bare","is_final":true}']],
  ['an empty final', { result: 'empty' }, ['text:{"type":"auth_ok"}', FINAL('')]],
  ['an error with a code', { result: 'error', errorMessage: 'Access denied', errorCode: 'access_denied' },
    ['text:{"type":"auth_ok"}', 'text:{"type":"error","message":"Access denied","code":"access_denied"}']],
  ['an error without a code', { result: 'error' }, ['text:{"type":"auth_ok"}', 'text:{"type":"error","message":"Transcription failed"}']],
  ['N status messages and non-final results before the final', { progress: { status: 2, partials: 1, intervalMs: 1 }, text: 'done' },
    ['text:{"type":"auth_ok"}', 'text:{"type":"status","message":"processing"}', 'text:{"type":"status","message":"processing"}',
      'text:{"type":"transcription","text":"partial","is_final":false}', FINAL('done')]],
  ['a close frame with a reason after the stop', { result: 'close', closeCode: 1000, closeReason: 'done' },
    ['text:{"type":"auth_ok"}', 'close:1000:done']],
  ['a plain end after the configuration', { closeAt: { step: 'config', how: 'end' } }, ['text:{"type":"auth_ok"}', 'end']],
  ['a reset after the audio', { closeAt: { step: 'audio', how: 'reset' } }, ['text:{"type":"auth_ok"}', 'reset']],
  ['a close frame when the socket opens', { closeAt: { step: 'open', code: 4003, reason: 'forbidden' } }, ['close:4003:forbidden']],
  ['frames sent verbatim', { on: { stop: [{ text: '{"type":"transcription", "text":"x"}' }, { binary: 'AAE=' }, { text: '{"text":"v","is_final":true}' }] } },
    ['text:{"type":"auth_ok"}', 'text:{"type":"transcription", "text":"x"}', 'binary:2', 'text:{"text":"v","is_final":true}']],
];

test('each behaviour sends exactly its frames', async (t) => {
  for (const [name, behaviour, expected, opts = {}] of behaviours) {
    await t.test(name, async () => {
      await standin.setScenario({ transcribe: { default: behaviour } });
      assert.deepEqual(await runNative(standin.url, opts), expected);
    });
  }
});

test('a slow reply and a slow auth reply wait as long as asked, by the log times', async () => {
  await standin.reset();
  await standin.setScenario({ transcribe: { default: { authDelayMs: 300, delayMs: 400 } } });
  assert.deepEqual(await runNative(standin.url), ['text:{"type":"auth_ok"}', DEFAULT_FINAL]);
  const log = await standin.log();
  const at = (pred) => log.find(pred).ms;
  assert.ok(at((e) => e.dir === 'out' && e.text === '{"type":"auth_ok"}') - at((e) => e.step === 'auth') >= 300);
  assert.ok(at((e) => e.dir === 'out' && e.text?.includes('is_final')) - at((e) => e.step === 'stop') >= 400);
});

test('endless status messages and non-final results go on until the client drops, then stop', async () => {
  await standin.setScenario({ transcribe: { default: { progress: { status: 'endless', partials: 'endless', intervalMs: 5 } } } });
  const ws = new WebSocket(standin.url.replace('http', 'ws') + '/ws/transcribe');
  const seen = [];
  await new Promise((resolve) => {
    ws.on('open', () => ws.send(AUTH('t')));
    ws.on('message', (d) => {
      seen.push(d.toString());
      if (seen.length === 1) ws.send(CONFIG), ws.send(Buffer.alloc(320)), ws.send(STOP);
      if (seen.length === 41) ws.terminate(), resolve();
    });
  });
  assert.ok(seen.slice(1).every((s) => /"type":"status"|"is_final":false/.test(s)));
  assert.ok(seen.slice(1).some((s) => s.includes('"is_final":false')));
  // The stand-in notices the drop and keeps serving.
  await standin.waitForLog((e) => e.kind === 'closed');
  await standin.setScenario({});
  assert.deepEqual(await runNative(standin.url), ['text:{"type":"auth_ok"}', DEFAULT_FINAL]);
});

test('attempts 1, 2 and 3 follow their own behaviour, then the default; setting it again starts over', async () => {
  await standin.reset();
  const scenario = {
    transcribe: { attempts: [{ auth: 'refuse' }, { result: 'error' }, { text: 'third' }], default: { text: 'later' } },
  };
  await standin.setScenario(scenario);
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push((await runNative(standin.url, { untilAuthReply: i === 0 })).at(-1));
  assert.deepEqual(runs, ['text:{"type":"auth_error"}', 'text:{"type":"error","message":"Transcription failed"}',
    FINAL('third'), FINAL('later'), FINAL('later')]);
  const log = await standin.log();
  assert.deepEqual(log.filter((e) => e.kind === 'handshake').map((e) => e.attempt), [1, 2, 3, 4, 5]);
  await standin.setScenario(scenario);
  assert.deepEqual(await runNative(standin.url, { untilAuthReply: true }), ['text:{"type":"auth_error"}']);
  // Reset goes back to the scenario the stand-in started with (here none: the defaults).
  await standin.reset();
  assert.deepEqual(await runNative(standin.url), ['text:{"type":"auth_ok"}', DEFAULT_FINAL]);
});

test('a handshake accepted at TCP level is never answered', async () => {
  await standin.setScenario({ transcribe: { default: { handshake: 'hang' } } });
  const events = await runNative(standin.url, { handshakeTimeout: 300 });
  assert.deepEqual(events.filter((e) => !e.startsWith('close') && e !== 'end'), ['error:Opening handshake has timed out']);
  // The client gives up; the stand-in sees the connection go.
  const log = await standin.waitForLog((e) => e.kind === 'closed' && e.code === null);
  assert.ok(log.some((e) => e.kind === 'handshake-hang'));
});

// One row per client deviation: the violation texts the stand-in logs.
const deviations = [
  ['auth with spaces', { auth: '{"token": "t", "type": "auth"}' }, ['auth message is not compact JSON with each member once']],
  ['auth with "type" first', { auth: '{"type":"auth","token":"t"}' }, ['auth members are type,token, not token,type']],
  ['config members out of order', { config: '{"command":"config","channels":1,"sample_rate":16000,"enhance":true}' },
    ['config members out of order: command,channels,sample_rate,enhance']],
  ['config with a null style', { config: '{"command":"config","sample_rate":16000,"channels":1,"enhance":true,"style":null}' },
    ['config "style" is present but not a text']],
  ['config with context and style is fine',
    { config: '{"command":"config","sample_rate":16000,"channels":1,"enhance":true,"app_context":"{\\"a\\":1}","style":"formal"}' }, []],
  ['the recording in fragments', {
    sendAudio: (ws, audio) => {
      ws.send(audio.subarray(0, 1600), { binary: true, fin: false });
      ws.send(audio.subarray(1600), { binary: true, fin: true });
    },
  }, ['fragmented binary message']],
  ['the recording as text', { audio: 'abcd' }, ['the recording is not a binary message']],
  ['a stop text without the space', { stop: '{"command":"stop"}' },
    ['stop text is "{\\"command\\":\\"stop\\"}", not {"command": "stop"}']],
  ['a close frame from the client', { closeFrame: true }, ['close frame from the client']],
  ['a query in the handshake address', { query: '?session=1' }, ['the handshake address has a query']],
];

test('each deviation of the client is logged as a violation', async (t) => {
  for (const [name, opts, expected] of deviations) {
    await t.test(name, async () => {
      await standin.reset();
      await standin.setScenario({ transcribe: { default: { result: opts.closeFrame ? 'silence' : 'final' } } });
      await runNative(standin.url, opts);
      const log = await standin.waitForLog((e) => e.kind === 'closed');
      assert.deepEqual(violations(log), expected);
    });
  }
});

test('config before auth_ok and frames after the stop are violations', async () => {
  await standin.reset();
  await standin.setScenario({ transcribe: { default: { authDelayMs: 200 } } });
  const ws = new WebSocket(standin.url.replace('http', 'ws') + '/ws/transcribe');
  await new Promise((resolve) => ws.on('open', resolve));
  ws.send(AUTH('t'));
  ws.send(CONFIG);
  ws.send(Buffer.alloc(2), { binary: true });
  ws.send(STOP);
  ws.send('one more');
  await new Promise((resolve) => ws.on('message', (d) => d.toString().includes('is_final') && resolve()));
  ws.terminate();
  const log = await standin.waitForLog((e) => e.kind === 'closed');
  assert.deepEqual(violations(log), ['config message before auth_ok', 'audio message before auth_ok',
    'stop message before auth_ok', 'text message after the stop text']);
});

test('an abrupt end in the middle of a large frame leaves the stand-in serving', async () => {
  await standin.reset();
  const { port } = new URL(standin.url);
  const sock = net.connect(Number(port), '127.0.0.1');
  await new Promise((resolve) => sock.on('connect', resolve));
  sock.write('GET /ws/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  await new Promise((resolve) => sock.once('data', resolve));
  // A masked binary frame header announcing 2,000,000 bytes, then only part of them.
  const header = Buffer.from([0x82, 0xff, 0, 0, 0, 0, 0, 0x1e, 0x84, 0x80, 1, 2, 3, 4]);
  sock.write(Buffer.concat([header, Buffer.alloc(100_000)]));
  await standin.waitForLog((e) => e.kind === 'frame' && e.length === 2_000_000);
  sock.destroy();
  await standin.waitForLog((e) => e.kind === 'closed');
  assert.deepEqual(await runNative(standin.url), ['text:{"type":"auth_ok"}', DEFAULT_FINAL]);
});
