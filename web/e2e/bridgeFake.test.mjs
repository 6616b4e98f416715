// The fake bridge's two windows and database, as the dictation page tests rely on them.
import assert from 'node:assert/strict';
import { eventually, test } from './helpers.mjs';

const heard = (page, event) =>
  page.evaluate((name) => {
    window.__heard ??= [];
    return window.__VOXLANE__.listen(name, (e) => window.__heard.push([e.event, e.payload])).then(() => true);
  }, event);

test('an emit reaches both windows, a native event every window, and storage events cross', async ({ openWindows }) => {
  const { main, overlay } = await openWindows({ main: '/e2e/harness.html', overlay: '/overlay.html' });
  assert.equal(await main.evaluate(() => window.__VOXLANE__.label), 'main');
  assert.equal(await overlay.evaluate(() => window.__VOXLANE__.label), 'overlay');
  for (const page of [main, overlay]) await heard(page, 'overlay:toast');
  await main.evaluate(() => window.__VOXLANE__.emit('overlay:toast', { type: 'info', message: 'Hi' }));
  await overlay.evaluate(() => window.__fakeBridge.fire('overlay:toast', { type: 'warning', message: 'No audio detected' }));
  for (const page of [main, overlay])
    await eventually(async () => (await page.evaluate(() => window.__heard.length)) === 2, 'both toasts');
  assert.deepEqual(await overlay.evaluate(() => window.__heard.map(([, p]) => p.type)), ['info', 'warning']);

  await overlay.evaluate(() => {
    window.__storage = [];
    window.addEventListener('storage', (e) => window.__storage.push([e.key, e.newValue]));
  });
  await main.evaluate(() => localStorage.setItem('system_settings', '{"soundEffects":false}'));
  await eventually(() => overlay.evaluate(() => window.__storage.length === 1), 'the storage event');
});

test('the database answers db_ commands from memory and keeps them across a reload', async ({ open }) => {
  const page = await open('/e2e/harness.html', {
    bridge: { database: { transcriptions: { old: { id: 'old', user_id: 'u1', raw_text: 'r', formatted_text: 'f', timestamp: '2026-01-01T00:00:00Z' } } } },
  });
  const run = (cmd, args) => page.evaluate(([c, a]) => window.__VOXLANE__.invoke(c, a).catch((e) => ({ rejected: e })), [cmd, args]);
  await run('db_save_transcription', {
    transcription: { id: 'new', user_id: 'u1', raw_text: 'r', formatted_text: 'f', timestamp: '2026-02-01T00:00:00Z' },
  });
  await page.reload();
  assert.deepEqual((await run('db_get_transcriptions', { userId: 'u1' })).map((t) => t.id), ['new', 'old']);
  assert.deepEqual(await run('db_read_local_audio', { transcriptionId: 'x' }), { rejected: 'Local audio file not found: x' });
  assert.deepEqual(await run('no_such_command', {}), { rejected: 'Command no_such_command not found' });
  await run('db_set_setting', { key: 'sync_enabled', value: 'true' });
  assert.equal((await page.evaluate(() => window.__fakeBridge.settings())).sync_enabled, 'true');
});
