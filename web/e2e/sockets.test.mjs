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
async function openOnStandin(page, standin, { token = null, speedUp = 10 } = {}) {
  await page.evaluate(
    ({ base, token, speedUp }) => {
      const h = window.__socketHarness;
      h.socket = new h.TranscriptionSocket({
        baseUrl: base,
        token,
        clock: h.clock(speedUp),
        handlers: {
          onConnectionChange: (state) => h.states.push({ state, at: performance.now() }),
          onTranscription: (m) => (h.received ??= []).push(m),
        },
      });
      h.socket.connect();
    },
    { base: standin.url.replace(/^http/, 'ws'), token, speedUp },
  );
}

const handshakes = async (standin) => (await standin.log()).filter((e) => e.kind === 'handshake' && e.path === '/ws/transcribe');

test('a connection the service drops is opened again on the doubling schedule, five times, then given up', async ({ open, standin }) => {
  // The first connection opens and is dropped; the service then refuses every handshake. (A
  // connection that opens restores the whole budget, so a service that keeps accepting and dropping
  // is retried at 1 s for ever.)
  await standin.setScenario({ transcribe: { attempts: [{ closeAt: { step: 'open', how: 'end' } }], default: { handshake: 503 } } });
  const page = await harnessPage(open);
  await openOnStandin(page, standin, { speedUp: 10 });
  await eventually(async () => (await states(page)).at(-1) === 'disconnected', 'the socket to give up', 30000);
  assert.deepEqual(await states(page), ['connecting', 'connected', ...Array(5).fill(['reconnecting', 'connecting']).flat(), 'disconnected']);
  const shakes = await handshakes(standin);
  assert.equal(shakes.length, 6, JSON.stringify(shakes));
  assert.deepEqual(await page.evaluate(() => window.__socketHarness.delays), [1000, 2000, 4000, 8000, 16000]);
  // Each attempt came no sooner than its (sped-up) delay after the loss before it.
  const gaps = shakes.slice(1).map((entry, i) => entry.ms - shakes[i].ms);
  gaps.forEach((gap, i) => assert.ok(gap >= (1000 * 2 ** i) / 10 - 5, `gap ${i + 1}: ${gaps}`));
  // No sixth attempt follows.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal((await handshakes(standin)).length, 6);
});

test('a clean close by the service stays closed', async ({ open, standin }) => {
  await standin.setScenario({ transcribe: { default: { closeAt: { step: 'open', how: 'frame', code: 1000, reason: 'done' } } } });
  const page = await harnessPage(open);
  await openOnStandin(page, standin, { speedUp: 10 });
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
