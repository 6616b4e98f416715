// The home page's own transcription in Chromium against the stand-in: what the service receives for a
// web-path dictation and for a retry (each on its own connection), and the retry dialog through
// refused connections to a success.
import assert from 'node:assert/strict';
import { eventually, framesByConnection, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const OLD = 'failed-record-1';
// 0.2 s of a quiet tone at 16 kHz, as the native side stores it.
const PCM = Array.from({ length: 3200 }, (_, i) => (i % 2 ? (i % 7) * 3 : 0));

async function openHome(open, standin) {
  const { account, bridge } = await signedIn(standin);
  const userId = account.user.id;
  bridge.responses = {
    ...bridge.responses,
    get_captured_context: { value: { app_name: 'Editor', app_id: 'gedit' } },
    restore_focus_smart: { value: true },
    type_text: { value: { success: true, chars_inserted: 5, error: null } },
    clear_saved_focus: { value: null },
    show_overlay: { value: null },
    hide_overlay: { value: null },
  };
  bridge.database = {
    transcriptions: {
      [OLD]: { id: OLD, user_id: userId, raw_text: '', formatted_text: '', timestamp: '2026-01-01T10:00:00.000Z', duration_seconds: 0, status: 'failed', audio_file_path: `local://${OLD}` },
    },
    audio: { [OLD]: PCM },
  };
  const page = await open(`/e2e/retry-harness.html?user=${encodeURIComponent(userId)}`, { bridge });
  await page.waitForFunction(() => typeof window.__homeHarness?.retry === 'function');
  return { page, userId };
}

const rows = (page) => page.evaluate(() => Object.values(window.__fakeBridge.database().transcriptions));
const dialogText = (page) => page.evaluate(() => document.querySelector('[data-testid="retry-dialog"]')?.textContent ?? null);

test('a web-path dictation and a retry reach the service on their own connections, in order', async ({ open, standin }) => {
  await standin.setScenario({ webTranscribe: { attempts: [{ text: 'Dictated words.' }, { text: 'Retried words.' }] } });
  const { page } = await openHome(open, standin);
  await page.evaluate(() => window.__homeHarness.startRecording());
  await eventually(async () => (await framesByConnection(standin)).flat().includes('config app_context,enhance'), 'the context configuration');
  // One second at 16 kHz goes at the release, as one audio message.
  await page.evaluate(() => window.__homeHarness.endRecording({ audioData: new Float32Array(16000).fill(0.1), durationMs: 1000, sampleRate: 16000 }));
  await eventually(async () => (await rows(page)).some((r) => r.formatted_text === 'Dictated words.'), 'the dictation\'s record');

  await page.evaluate(() => window.__homeHarness.retry('failed-record-1', 'local://failed-record-1'));
  await eventually(async () => (await rows(page)).some((r) => r.formatted_text === 'Retried words.'), 'the retry\'s record');
  await eventually(async () => (await framesByConnection(standin)).length === 2 && (await framesByConnection(standin))[1].at(-1) === 'closed 1000', 'the retry\'s close');

  assert.deepEqual(await framesByConnection(standin), [
    ['config sample_rate,channels,enhance', 'config app_context,enhance', 'audio 32000', 'stop'],
    ['config sample_rate,channels,enhance', 'config enhance', `audio ${PCM.length}`, 'stop', 'closed 1000'],
  ]);
  const after = await rows(page);
  const dictated = after.find((r) => r.formatted_text === 'Dictated words.');
  const retried = after.find((r) => r.formatted_text === 'Retried words.');
  assert.equal(dictated.duration_seconds, 1);
  assert.equal(JSON.parse(dictated.app_context).app_name, 'Editor');
  // The failed record gave way to the new one, and its audio moved under the new id.
  assert.equal(after.some((r) => r.id === OLD), false);
  assert.equal(retried.audio_file_path, `local://${retried.id}`);
  const audio = await page.evaluate(() => window.__fakeBridge.database().audio);
  assert.deepEqual(Object.keys(audio), [retried.id]);
  assert.deepEqual(audio[retried.id], PCM);
  // The token never shows in the page's own log lines.
  assert.deepEqual(page.consoleLines.filter((line) => /token=(?!redacted)/.test(line) && !line.includes('WebSocket connection to')), []);
});

test('the retry dialog shows each attempt through refused connections, closes on Escape while the retry goes on, and ends in success', async ({ open, standin }) => {
  await standin.setScenario({
    webTranscribeConnect: { attempts: [{ refuse: 503 }, { refuse: 503 }, { refuse: 503 }, { refuse: 503 }] },
    webTranscribe: { default: { text: 'Finally through.' } },
  });
  const { page } = await openHome(open, standin);
  await page.evaluate(() => {
    window.__dialogTexts = [];
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="retry-dialog"]')?.textContent ?? 'closed';
      if (window.__dialogTexts.at(-1) !== text) window.__dialogTexts.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const done = page.evaluate(() => window.__homeHarness.retry('failed-record-1', 'local://failed-record-1'));
  await eventually(async () => (await dialogText(page))?.includes('Connecting... (1/3)'), 'the first attempt');
  await page.keyboard.press('Escape');
  await eventually(async () => (await dialogText(page)) === null, 'the dialog to close');
  await eventually(async () => (await dialogText(page))?.includes('(2/3)'), 'the next attempt to open it again', 20000);
  await done;
  await eventually(async () => (await dialogText(page)) === null, 'the dialog to close after the success');

  const texts = await page.evaluate(() => window.__dialogTexts);
  const seen = (part) => texts.findIndex((text) => text.includes(part));
  assert.ok(seen('Connecting... (1/3)') >= 0, texts.join(' | '));
  assert.ok(seen('closed') > seen('Connecting... (1/3)'), texts.join(' | '));
  assert.ok(seen('Connecting... (2/3)') > seen('closed'), texts.join(' | '));
  const success = seen('Transcription successful');
  assert.ok(success > seen('Connecting... (2/3)'), texts.join(' | '));
  assert.match(texts[success], /The audio has been re-transcribed successfully\./);
  assert.equal(texts.at(-1), 'closed');
  const counts = await standin.request('GET', '/_standin/web-transcribe');
  assert.equal(counts.refusals, 4);
  assert.deepEqual((await rows(page)).map((r) => r.formatted_text), ['Finally through.']);
});

test('the retry dialog ends with the connection text and Close when the service stays unreachable', async ({ open, standin }) => {
  await standin.setScenario({ webTranscribeConnect: { default: { refuse: 503 } } });
  const { page } = await openHome(open, standin);
  const done = page.evaluate(() => window.__homeHarness.retry('failed-record-1', 'local://failed-record-1'));
  await eventually(async () => (await dialogText(page))?.includes('Connecting... (3/3)'), 'the third attempt', 30000);
  await done;
  assert.match(await dialogText(page), /Transcription failed.*Could not connect to transcription service\./);
  await page.getByRole('button', { name: 'Close', exact: true }).last().click();
  await eventually(async () => (await dialogText(page)) === null, 'Close to close it');
  assert.deepEqual((await rows(page)).map((r) => r.status), ['failed']);
});
