// The feedback sounds in a real browser: the five sounds go to the program's own player through the
// bridge, and the page never loads a sound file itself (no media element whose teardown mid-load
// could hang the web process); without that player they fall back to tones, asked once.
import assert from 'node:assert/strict';
import { calls, test } from './helpers.mjs';

const NAMES = ['start', 'stop', 'error', 'success', 'notification'];

// Loads the feedback unit into the page, as a window of the program does at start.
const loadFeedback = (page) => page.evaluate(async () => {
  window.__feedback = await import('/lib/audio/feedback.ts');
});
const soundRequests = (requests) => requests.filter((url) => new URL(url).pathname.startsWith('/sounds/'));
const played = async (page) => (await calls(page)).filter((c) => c.cmd === 'audio_feedback_play').map((c) => c.args);

test('each of the five sounds plays on the native player and no sound file is loaded', async ({ open }) => {
  const page = await open('/e2e/harness.html');
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await loadFeedback(page);
  // The first gesture of a page, which used to start five loads.
  await page.mouse.click(5, 5);
  for (const name of NAMES) {
    const ok = await page.evaluate((sound) => window.__feedback.playFileSound(sound), name);
    assert.equal(ok, true, `${name}: ${page.consoleLines.join('\n')}`);
  }
  assert.deepEqual(await played(page), NAMES.map((sound) => ({ sound })));
  for (const name of NAMES) assert.ok(page.consoleLines.includes(`log: [Audio] File sound ${name} played successfully`), name);
  assert.deepEqual(soundRequests(requests), []);
  assert.equal(await page.evaluate(() => document.querySelectorAll('audio, video').length), 0);
  assert.ok(!page.consoleLines.some((line) => line.includes('synthesized')), page.consoleLines.join('\n'));
}, { development: true });

test('without the native player a sound falls back to tones and the player is not asked again', async ({ open }) => {
  const missing = { error: 'state not managed for field `state` on command `audio_feedback_play`' };
  const page = await open('/e2e/harness.html', { bridge: { responses: { audio_feedback_play: missing } } });
  await loadFeedback(page);
  await page.mouse.click(5, 5);
  await page.evaluate(() => window.__feedback.playSound('stop'));
  await page.evaluate(() => window.__feedback.playSound('stop'));
  const synthesized = page.consoleLines.filter((line) => line === 'log: [Audio] Playing synthesized sound: stop');
  assert.equal(synthesized.length, 2, page.consoleLines.join('\n'));
  assert.deepEqual(await played(page), [{ sound: 'stop' }]);
  const context = await page.evaluate(() => window.__feedback.getAudioContext().state);
  assert.ok(['running', 'suspended'].includes(context), context);
}, { development: true });
