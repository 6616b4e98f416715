// The transcription socket in Chromium with the browser's own WebSocket: what the service receives,
// reconnection after losses, and a service that cannot be reached.
import assert from 'node:assert/strict';
import net from 'node:net';
import { eventually, test } from './helpers.mjs';

// A loopback port nothing listens on.
async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const harnessPage = async (open) => {
  const page = await open('/e2e/socket-harness.html');
  await page.waitForFunction(() => window.__socketHarness !== undefined);
  return page;
};

const states = (page) => page.evaluate(() => window.__socketHarness.states.map((s) => s.state));

test('a refused port is an unclean loss: five attempts on the doubling schedule, then disconnected', async ({ open }) => {
  const page = await harnessPage(open);
  const port = await closedPort();
  await page.evaluate((base) => {
    const h = window.__socketHarness;
    const socket = new h.TranscriptionSocket({
      baseUrl: base,
      token: 'secret-token',
      clock: h.clock(20),
      handlers: { onConnectionChange: (state) => h.states.push({ state, at: performance.now() }) },
    });
    socket.connect();
  }, `ws://127.0.0.1:${port}`);
  await eventually(async () => (await states(page)).at(-1) === 'disconnected', 'the socket to give up');
  assert.deepEqual(await states(page), [
    'connecting',
    ...Array(5).fill(['reconnecting', 'connecting']).flat(),
    'disconnected',
  ]);
  assert.deepEqual(await page.evaluate(() => window.__socketHarness.delays), [1000, 2000, 4000, 8000, 16000]);
  // The browser's own error lines name the address; ours never carry the token.
  assert.deepEqual(page.consoleLines.filter((line) => line.includes('secret-token') && !line.includes('WebSocket connection to')), []);
});

test('connectAndWait against an unreachable service resolves false after 5 s while reconnecting goes on', async ({ open }) => {
  const page = await harnessPage(open);
  const port = await closedPort();
  await page.evaluate((base) => window.__socketHarness.mountHook({ baseUrl: base, token: 'secret-token' }), `ws://127.0.0.1:${port}`);
  await page.waitForFunction(() => window.__socketHarness.hook !== undefined);
  const outcome = await page.evaluate(async () => {
    const started = performance.now();
    const connected = await window.__socketHarness.hook.connectAndWait();
    return { connected, waitedMs: performance.now() - started, state: window.__socketHarness.hook.connectionState };
  });
  assert.equal(outcome.connected, false);
  assert.ok(outcome.waitedMs >= 4900, `waited ${outcome.waitedMs} ms`);
  // The session goes on trying in the background (attempts at 1, 2 and 4 s after each loss).
  assert.ok(['connecting', 'reconnecting'].includes(outcome.state), outcome.state);
  // Without a token there is no session: false at once.
  const page2 = await harnessPage(open);
  await page2.evaluate(() => window.__socketHarness.mountHook({ token: null }));
  await page2.waitForFunction(() => window.__socketHarness.hook !== undefined);
  assert.equal(await page2.evaluate(() => window.__socketHarness.hook.connectAndWait()), false);
});

// Opens a TranscriptionSocket from the page on the stand-in, with the harness's clock running
// `speedUp` times faster than the delays the socket asks for.
async function openOnStandin(page, standin, { token, speedUp = 10 }) {
  await page.evaluate(
    ({ base, token, speedUp }) => {
      const h = window.__socketHarness;
      h.socket = new h.TranscriptionSocket({
        baseUrl: base,
        token,
        clock: h.clock(speedUp),
        handlers: { onConnectionChange: (state) => h.states.push({ state, at: performance.now() }) },
      });
      h.socket.connect();
    },
    { base: standin.url.replace(/^http/, 'ws'), token, speedUp },
  );
}

const wsBase = (standin) => standin.url.replace(/^http/, 'ws');
const handshakes = async (standin) => (await standin.log()).filter((e) => e.kind === 'handshake' && e.path === '/ws/transcribe');
const signedIn = async (standin) => (await standin.account({ email: 'socket@example.com', password: 'Secret-pass-1', verified: true })).access_token;

test('a recording over the stand-in: the configuration first, the result in the list, the token never logged', async ({ open, standin }) => {
  const token = await signedIn(standin);
  await standin.setScenario({ webTranscribe: { default: { text: 'Sent from the page.' } } });
  const page = await harnessPage(open);
  await page.evaluate(({ base, token }) => window.__socketHarness.mountHook({ baseUrl: base, token }), { base: wsBase(standin), token });
  await page.waitForFunction(() => window.__socketHarness.hook !== undefined);
  const sent = await page.evaluate(async () => {
    const hook = window.__socketHarness.hook;
    if (!(await hook.connectAndWait())) return null;
    return [hook.sendConfig({ enhance: true }), hook.sendAudioChunk(new Uint8Array(3200)), hook.stop()];
  });
  assert.deepEqual(sent, [true, true, true]);
  await page.waitForFunction(() => window.__socketHarness.hook.transcriptions.length === 1);
  const entry = await page.evaluate(() => window.__socketHarness.hook.transcriptions[0]);
  assert.deepEqual({ ...entry, timestamp: typeof entry.timestamp }, {
    text: 'Sent from the page.', rawText: 'Sent from the page.', isFinal: true, language: 'en', duration: 0.1, enhanced: true, timestamp: 'number',
  });

  const log = await standin.log();
  const shake = log.find((e) => e.kind === 'handshake');
  assert.equal(shake.query, 'token=[redacted]');
  assert.deepEqual(
    log.filter((e) => (e.kind === 'text' || e.kind === 'binary') && e.dir === 'in').map((e) => e.text ?? `binary ${e.length}`),
    ['{"command":"config","sample_rate":16000,"channels":1,"enhance":true}', '{"command":"config","enhance":true}', 'binary 3200', '{"command":"stop"}'],
  );
  assert.deepEqual(log.filter((e) => e.kind === 'violation'), []);
  assert.ok(!JSON.stringify(log).includes(token), 'the stand-in log holds no token');
});

test('a connection the service drops is opened again on the doubling schedule, five times, then given up', async ({ open, standin }) => {
  const token = await signedIn(standin);
  // The connection opens and is dropped at the first stop; the service then refuses every
  // handshake. (A connection that opens restores the whole budget.)
  await standin.setScenario({ webTranscribe: { default: { drop: true } }, webTranscribeConnect: { attempts: [{}], default: { refuse: 503 } } });
  const page = await harnessPage(open);
  await openOnStandin(page, standin, { token, speedUp: 10 });
  await eventually(async () => (await states(page)).at(-1) === 'connected', 'the connection');
  await page.evaluate(() => window.__socketHarness.socket.stop());
  await eventually(async () => (await states(page)).at(-1) === 'disconnected', 'the socket to give up', 30000);
  assert.deepEqual(await states(page), ['connecting', 'connected', ...Array(5).fill(['reconnecting', 'connecting']).flat(), 'disconnected']);
  const shakes = await handshakes(standin);
  assert.equal(shakes.length, 6, JSON.stringify(shakes));
  assert.deepEqual(await page.evaluate(() => window.__socketHarness.delays), [1000, 2000, 4000, 8000, 16000]);
  // Each attempt came no sooner than its (sped-up) delay after the one before.
  const gaps = shakes.slice(2).map((entry, i) => entry.ms - shakes[i + 1].ms);
  gaps.forEach((gap, i) => assert.ok(gap >= (2000 * 2 ** i) / 10 - 5, `gap ${i + 2}: ${gaps}`));
  // No sixth attempt follows.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal((await handshakes(standin)).length, 6);
});

test('a clean close by the service stays closed', async ({ open, standin }) => {
  const token = await signedIn(standin);
  await standin.setScenario({ webTranscribe: { default: { close: true } } });
  const page = await harnessPage(open);
  await openOnStandin(page, standin, { token, speedUp: 10 });
  await eventually(async () => (await states(page)).at(-1) === 'connected', 'the connection');
  await page.evaluate(() => window.__socketHarness.socket.stop());
  await eventually(async () => (await states(page)).at(-1) === 'disconnected', 'the close');
  assert.deepEqual(await states(page), ['connecting', 'connected', 'disconnected']);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal((await handshakes(standin)).length, 1);
  assert.deepEqual(await page.evaluate(() => window.__socketHarness.delays), []);
});

test('the service receives the token URL-encoded in the query and the configuration first, in key order', async ({ open }) => {
  // A bare WebSocket server on loopback, so that the frames are seen as any service sees them.
  const { WebSocketServer } = await import('../../tests/standin/node_modules/ws/wrapper.mjs');
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  const seen = [];
  server.on('connection', (socket, request) => {
    const entry = { url: request.url, frames: [] };
    seen.push(entry);
    socket.on('message', (data, isBinary) => entry.frames.push(isBinary ? [...data] : data.toString('utf8')));
  });
  try {
    const page = await harnessPage(open);
    const token = 'eyJhbGciOi.J9+/=&x y?é';
    await page.evaluate(
      ({ base, token }) => window.__socketHarness.mountHook({ baseUrl: base, token }),
      { base: `ws://127.0.0.1:${server.address().port}`, token },
    );
    await page.waitForFunction(() => window.__socketHarness.hook !== undefined);
    const sent = await page.evaluate(async () => {
      const hook = window.__socketHarness.hook;
      if (!(await hook.connectAndWait())) return null;
      return [hook.sendConfig({ enhance: true }), hook.sendAudioChunk(new Uint8Array([1, 2, 3, 4])), hook.stop()];
    });
    assert.deepEqual(sent, [true, true, true]);
    await eventually(() => seen[0]?.frames.length === 4, 'four frames at the service');
    assert.equal(seen.length, 1);
    assert.equal(seen[0].url, `/ws/transcribe?token=${encodeURIComponent(token)}`);
    assert.equal(new URL(seen[0].url, 'ws://x').searchParams.get('token'), token);
    assert.deepEqual(seen[0].frames, [
      '{"command":"config","sample_rate":16000,"channels":1,"enhance":true}',
      '{"command":"config","enhance":true}',
      [1, 2, 3, 4],
      '{"command":"stop"}',
    ]);
  } finally {
    for (const client of server.clients) client.terminate();
    await new Promise((resolve) => server.close(resolve));
  }
});
