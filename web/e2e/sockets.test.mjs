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
