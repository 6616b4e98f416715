// The feedback sounds in a real browser: the five files served under /sounds/ play, and a missing one
// falls back to tones without ever being requested again.
import assert from 'node:assert/strict';
import { eventually, test } from './helpers.mjs';

const NAMES = ['start', 'stop', 'error', 'success', 'notification'];

// Loads the feedback unit into the page, as a window of the program does at start.
const loadFeedback = (page) => page.evaluate(async () => {
  window.__feedback = await import('/lib/audio/feedback.ts');
});
const soundRequests = (requests) => requests.filter((url) => new URL(url).pathname.startsWith('/sounds/'));

test('each of the five files plays from /sounds/', async ({ open }) => {
  const page = await open('/e2e/harness.html');
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await loadFeedback(page);
  // A gesture, as in the program, so the browser lets sound play.
  await page.mouse.click(5, 5);
  for (const name of NAMES) {
    const played = await page.evaluate((sound) => window.__feedback.playFileSound(sound), name);
    assert.equal(played, true, `${name}: ${page.consoleLines.join('\n')}`);
  }
  for (const name of NAMES) assert.ok(page.consoleLines.includes(`log: [Audio] File sound ${name} played successfully`), name);
  assert.deepEqual(
    [...new Set(soundRequests(requests).map((url) => new URL(url).pathname))].sort(),
    NAMES.map((name) => `/sounds/${name}.wav`).sort(),
  );
  assert.ok(!page.consoleLines.some((line) => line.includes('synthesized')), page.consoleLines.join('\n'));
});

test('a missing file falls back to tones and is never requested again', async ({ open }) => {
  const page = await open('/e2e/harness.html');
  const requests = [];
  await page.route('**/sounds/stop.wav', (route) => {
    requests.push(route.request().url());
    return route.fulfill({ status: 404, body: 'gone' });
  });
  await loadFeedback(page);
  await page.mouse.click(5, 5);
  await eventually(() => page.consoleLines.some((line) => line.startsWith('error: [Audio] Failed to preload stop:')), 'the failed preload');
  await page.evaluate(() => window.__feedback.playSound('stop'));
  await page.evaluate(() => window.__feedback.playSound('stop'));
  const synthesized = page.consoleLines.filter((line) => line === 'log: [Audio] Playing synthesized sound: stop');
  assert.equal(synthesized.length, 2, page.consoleLines.join('\n'));
  assert.equal(requests.length, 1);
  const context = await page.evaluate(() => window.__feedback.getAudioContext().state);
  assert.ok(['running', 'suspended'].includes(context), context);
});
