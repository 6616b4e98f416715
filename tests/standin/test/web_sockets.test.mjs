// The web interface's sockets: the transcription round trip with the token in the address, scripted
// recordings on one connection, and the sync socket's announcements, ping and pong, device count
// and closes.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import WebSocket from 'ws';

import { launchStandin } from '../lib/harness.mjs';

let standin;
before(async () => (standin = await launchStandin()));
after(async () => standin?.stop());
beforeEach(async () => standin.reset());

const wsUrl = (path, token) => `${standin.url.replace(/^http/, 'ws')}${path}?token=${encodeURIComponent(token)}`;
const control = (path, body = {}) => fetch(`${standin.url}${path}`, { method: 'POST', body: JSON.stringify(body) }).then((r) => r.json());

// A client that queues what arrives, so a test can take the messages in order.
function open(url) {
  const ws = new WebSocket(url);
  const queue = [];
  const waiters = [];
  const push = (item) => (waiters.length ? waiters.shift()(item) : queue.push(item));
  ws.on('message', (data, binary) => push({ message: binary ? data : JSON.parse(data.toString()) }));
  ws.on('close', (code, reason) => push({ close: { code, reason: reason.toString() } }));
  ws.on('unexpected-response', (_, res) => push({ refused: res.statusCode }));
  ws.on('error', () => {});
  const next = (ms = 5000) =>
    queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error('nothing arrived')), ms);
      waiters.push((item) => (clearTimeout(t), resolve(item)));
    });
  const opened = new Promise((resolve) => ws.on('open', resolve));
  return { ws, next, opened };
}

test('a recording goes config, binary audio, stop and comes back final; the next one on the same connection too', async () => {
  const { access_token: token } = await standin.account({ email: 'dana@example.com' });
  await standin.setScenario({ webTranscribe: { attempts: [{ text: 'Hello world.' }, { blank: true }, { error: 'Audio too short' }, { text: 'Bye.', close: true }] } });
  const client = open(wsUrl('/ws/transcribe', token));
  await client.opened;
  client.ws.send(JSON.stringify({ command: 'config', sample_rate: 16000, channels: 1, enhance: true }));
  client.ws.send(Buffer.alloc(32000));
  client.ws.send(Buffer.alloc(16000));
  client.ws.send(JSON.stringify({ command: 'stop' }));
  const { message: first } = await client.next();
  assert.deepEqual(first, { type: 'transcription', text: 'Hello world.', raw_text: 'Hello world.', is_final: true, language: 'en', duration: 1.5, enhanced: true });
  client.ws.send(JSON.stringify({ command: 'config', app_context: '{"app_name":"Editor"}', enhance: true }));
  const answers = [];
  for (let i = 0; i < 3; i++) {
    client.ws.send(Buffer.alloc(3200));
    client.ws.send(JSON.stringify({ command: 'stop' }));
    const { message } = await client.next();
    answers.push(message.type === 'error' ? ['error', message.message] : [message.text, message.is_final]);
  }
  assert.deepEqual(answers, [['', true], ['error', 'Audio too short'], ['Bye.', true]]);
  assert.deepEqual((await client.next()).close, { code: 1000, reason: '' });
  const log = await standin.log();
  assert.deepEqual(log.filter((e) => e.kind === 'violation'), []);
  assert.deepEqual(log.filter((e) => e.kind === 'binary').map((e) => e.length), [32000, 16000, 3200, 3200, 3200]);
  const handshake = log.find((e) => e.kind === 'handshake');
  assert.equal(handshake.query, 'token=[redacted]');
  assert.ok(!JSON.stringify(log).includes(token));
});

test('the transcription socket refuses a wrong token and a scripted refusal, and can drop a recording', async () => {
  const { access_token: token } = await standin.account({ email: 'dana@example.com' });
  assert.deepEqual(await open(wsUrl('/ws/transcribe', 'not-a-token')).next(), { refused: 401 });
  await standin.setScenario({ webTranscribeConnect: { attempts: [{ refuse: 503 }] }, webTranscribe: { default: { drop: true } } });
  assert.deepEqual(await open(wsUrl('/ws/transcribe', token)).next(), { refused: 503 });
  const client = open(wsUrl('/ws/transcribe', token));
  await client.opened;
  client.ws.send(Buffer.alloc(2));
  client.ws.send(JSON.stringify({ command: 'stop' }));
  assert.equal((await client.next()).close.code, 1006);
  const violations = (await standin.log()).filter((e) => e.kind === 'violation').map((e) => e.message);
  assert.deepEqual(violations, ['audio before the configuration', 'stop before any configuration']);
});

test('a token holds two transcription connections, each stop answered after its own delay; refusals are counted', async () => {
  const { access_token: token } = await standin.account({ email: 'dana@example.com' });
  await standin.setScenario({
    webTranscribeConnect: { attempts: [{}, {}, {}, { refuse: 503 }] },
    webTranscribe: { attempts: [{ text: 'Slow one.', delayMs: 400 }, { text: 'Quick one.' }] },
  });
  const counts = () => fetch(`${standin.url}/_standin/web-transcribe`).then((r) => r.json());
  const first = open(wsUrl('/ws/transcribe', token));
  const second = open(wsUrl('/ws/transcribe', token));
  await Promise.all([first.opened, second.opened]);
  assert.deepEqual(await open(wsUrl('/ws/transcribe', token)).next(), { refused: 429 });
  assert.deepEqual(await counts(), { refusals: 1, open: 2 });

  const arrivals = [];
  for (const [name, client] of [['first', first], ['second', second]]) {
    client.ws.send(JSON.stringify({ command: 'config', sample_rate: 16000 }));
    client.ws.send(Buffer.alloc(3200));
    client.ws.send(JSON.stringify({ command: 'stop' }));
    client.next().then(({ message }) => arrivals.push([name, message.text, message.duration]));
  }
  await new Promise((resolve) => setTimeout(resolve, 800));
  assert.deepEqual(arrivals, [['second', 'Quick one.', 0.1], ['first', 'Slow one.', 0.1]]);

  first.ws.close(1000);
  await first.next();
  assert.deepEqual(await open(wsUrl('/ws/transcribe', token)).next(), { refused: 503 });
  assert.deepEqual(await counts(), { refusals: 2, open: 1 });
  second.ws.close(1000);
});

test('sync: connected with the device count, announcements, ping and pong, a chosen close, counts', async () => {
  const { access_token: token, user } = await standin.account({ email: 'dana@example.com' });
  const first = open(wsUrl('/ws/sync', token));
  assert.deepEqual((await first.next()).message, { type: 'connected', device_count: 1 });
  const second = open(wsUrl('/ws/sync', token));
  assert.deepEqual((await second.next()).message, { type: 'connected', device_count: 2 });
  assert.deepEqual(await control('/_standin/sync/send', { user_id: user.id, message: { type: 'transcription_created', id: 't1' } }), { sent: 2 });
  assert.deepEqual((await first.next()).message, { type: 'transcription_created', id: 't1' });
  await control('/_standin/sync/ping');
  assert.deepEqual((await first.next()).message, { type: 'ping' });
  first.ws.send(JSON.stringify({ type: 'pong' }));
  await standin.waitForLog((e) => e.kind === 'pong-message');
  assert.deepEqual(await (await fetch(`${standin.url}/_standin/sync`)).json(), { open: 2, opened: 2 });
  await control('/_standin/sync/close', { code: 4003, reason: 'Session revoked' });
  assert.deepEqual((await first.next()).close, { code: 4003, reason: 'Session revoked' });
  await standin.waitForLog((e) => e.kind === 'closed', { count: 2 });
  assert.equal((await (await fetch(`${standin.url}/_standin/sync`)).json()).open, 0);
});

test('sync closes an unknown token with 4003 and a scripted connection with its code', async () => {
  assert.deepEqual((await open(wsUrl('/ws/sync', 'stale')).next()).close, { code: 4003, reason: 'Invalid token' });
  const { access_token: token } = await standin.account({ email: 'dana@example.com' });
  await standin.setScenario({ sync: { attempts: [{ closeCode: 1011, closeReason: 'Restarting' }] } });
  assert.deepEqual((await open(wsUrl('/ws/sync', token)).next()).close, { code: 1011, reason: 'Restarting' });
});
