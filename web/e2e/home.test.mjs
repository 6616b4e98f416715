// The home page at "/" in Chromium: the real frame and providers against the stand-in, the native
// side as the fake bridge, and Playwright's clock where a boundary in time matters.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, framesByConnection, test } from './helpers.mjs';
import { signedIn } from './session.mjs';
import { tokenDigest } from '../../service/lib/token.mjs';

const NATIVE = {
  transcription_is_native_enabled: { value: true },
  hotkey_is_registered: { value: false },
  hotkey_register: { value: null },
  hotkey_unregister: { value: null },
  hotkey_reset_toggle: { value: null },
  show_overlay: { value: null },
  hide_overlay: { value: null },
  fn_key_stop_recording: { value: null },
  app_apply_visibility_config: { value: null },
  clipboard_register_paste_hotkey: { value: null },
  clipboard_set_current: { value: null },
  audio_list_devices: { value: [{ name: 'Built-in Audio', isDefault: true }, { name: 'USB Headset', isDefault: false }] },
};

async function openHome(open, standin, { responses = {}, settings, settingsFor, databaseFor, path = '/', clock = false, storage, viewport } = {}) {
  const { bridge, account } = await signedIn(standin, { responses: { ...NATIVE, ...responses }, settings });
  if (settingsFor) bridge.settings = { ...settings, ...settingsFor(account) };
  if (databaseFor) bridge.database = databaseFor(account.user.id);
  const page = await open(path, {
    bridge,
    beforeLoad: async (p) => {
      if (storage) await p.addInitScript((entries) => {
        for (const [key, value] of Object.entries(entries)) if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
      }, storage);
      if (clock) await p.clock.install();
    },
  });
  if (path === '/') await homeReady(page);
  return { page, account };
}

async function homeReady(page) {
  await page.locator('[data-page="HomePage"]').waitFor({ state: 'attached', timeout: 15000 });
  await eventually(() => page.evaluate(() => window.__fakeBridge.listenerCount('native-recording-complete') >= 2), 'the controller listening');
  // The hotkey's listeners are added one after the other; the last one closes the set.
  await eventually(() => page.evaluate(() => window.__fakeBridge.listenerCount('hotkey-double-tap') >= 1), 'the hotkey listening');
}

const fire = (page, event, payload) => page.evaluate(([e, p]) => window.__fakeBridge.fire(e, p), [event, payload]);
const recording = (durationMs, bytes = 64) => ({
  audioData: Array.from({ length: bytes }, (_, i) => (i * 7) % 256),
  durationMs,
  sampleRate: 16000,
  channels: 1,
  hadSpeech: true,
});
const result = (id = 'tx-1') => ({
  id,
  text: 'Meet me at noon.',
  rawText: 'meet me at noon',
  durationSeconds: 2.5,
  language: 'en',
  timestamp: '2026-03-01T10:00:00Z',
  insertionMethod: 'clipboard',
  charsInserted: 16,
  appContext: '{"app_name":"Editor"}',
  focusRestored: true,
});
const toastTexts = async (page) =>
  (await emitted(page, 'overlay:toast')).map(({ type, message, description }) => `${type}: ${message} / ${description}`);
const overlayStates = async (page) => (await emitted(page, 'overlay:recording-state')).map(({ state, mode }) => `${state} ${mode}`);
const database = (page) => page.evaluate(() => window.__fakeBridge.database());
// The failed records in the order they were stored: their seconds and the bytes of their audio.
const failedRows = async (page) => {
  const { transcriptions, audio } = await database(page);
  return Object.values(transcriptions)
    .filter((row) => row.status === 'failed')
    .map((row) => `${row.duration_seconds} s, ${audio[row.id]?.length ?? 'no'} bytes`);
};
const callsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const requests = async (standin, method, prefix) =>
  (await standin.log()).filter((e) => e.kind === 'request' && e.method === method && e.path.startsWith(prefix));
// The requests once there is one.
const arrived = (standin, method, prefix) =>
  eventually(async () => {
    const found = await requests(standin, method, prefix);
    return found.length ? found : null;
  }, `${method} ${prefix}`);
// Lets the page's handlers run between steps of a paused clock.
const turns = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

test('recordings at the guards\' boundaries: refused ones toast, short native ones and duplicates are not queued', async ({ open, standin }) => {
  const { page } = await openHome(open, standin, { clock: true });
  await page.clock.pauseAt(Date.now() + 60_000);
  const rows = [
    { gap: 1020, durationMs: 800, bytes: 0, toast: 'error: No audio captured / Please check your microphone connection.' },
    { gap: 1000, durationMs: 199, toast: 'warning: Recording too short / Hold the key a bit longer.' },
    { gap: 1000, durationMs: 200 },
    { gap: 1000, durationMs: 499 },
    { gap: 1000, durationMs: 500 },
    { gap: 999, durationMs: 900 },
    { gap: 1000, durationMs: 1000, bytes: 96 },
  ];
  const expectedToasts = [];
  // The fake bridge answers on the page's timers, so the clock moves a millisecond at a time until
  // the page has handled a recording; the next one comes exactly its gap after it.
  for (const { gap, durationMs, bytes, toast } of rows) {
    await page.clock.runFor(gap - 20);
    await fire(page, 'native-recording-complete', recording(durationMs, bytes));
    if (toast) expectedToasts.push(toast);
    for (let ms = 0; ms < 20; ms++) await page.clock.runFor(1);
    assert.deepEqual(await toastTexts(page), expectedToasts, `the toasts after ${durationMs} ms`);
  }
  assert.deepEqual(await toastTexts(page), expectedToasts);
  assert.deepEqual(await overlayStates(page), ['hidden hold', 'hidden hold']);
  // A failure is the native side's to keep (the row and its audio); the page stores none itself, and the
  // session's failure notice tells the user of each.
  for (let i = 0; i < 3; i++) await fire(page, 'native-transcription-error', { error: 'x', code: 'timeout', canRetry: true, transcriptionId: null, saveError: null });
  await eventually(async () => {
    await page.clock.runFor(5);
    return (await toastTexts(page)).length === expectedToasts.length + 3;
  }, 'the failure toasts');
  assert.deepEqual((await toastTexts(page)).slice(expectedToasts.length), Array(3).fill('error: Transcription timed out / Please try again'));
  assert.deepEqual(await failedRows(page), []);
});

test('no speech, then a failure the native side could not keep: both toasts and the reason', async ({ open, standin }) => {
  const { page } = await openHome(open, standin);
  await fire(page, 'native-recording-complete', recording(600, 20));
  await page.waitForTimeout(1100);
  await fire(page, 'native-recording-complete', recording(1500, 40));
  await fire(page, 'no-speech-detected', { duration_ms: 600 });
  await fire(page, 'native-transcription-error', {
    error: 'Service unavailable', code: 'connection_failed', canRetry: true, transcriptionId: null, saveError: 'Failed to write audio file: No space left on device',
  });
  await eventually(async () => (await toastTexts(page)).length === 3, 'the toasts');
  assert.deepEqual(await toastTexts(page), [
    'warning: No speech detected / Check your microphone or try speaking louder',
    'error: Connection failed / Could not connect to transcription service.',
    'error: Could not save to history / the disk is full',
  ]);
  assert.deepEqual(await failedRows(page), []);
});

// Off, the web path takes the recording: "processing" first; its outcomes are in the table below.
for (const { name, flag, states } of [
  { name: 'on: the native side transcribes', flag: { value: true }, states: [] },
  { name: 'off: the web path takes the recording', flag: { value: false }, states: ['processing hold'] },
  { name: 'failing: the same as off', flag: { error: 'state missing' }, states: ['processing hold'] },
]) {
  test(`the native-transcription flag ${name}`, async ({ open, standin }) => {
    const { page } = await openHome(open, standin, { responses: { transcription_is_native_enabled: flag } });
    await fire(page, 'native-recording-complete', recording(800));
    await eventually(async () => (await callsOf(page, 'transcription_is_native_enabled')).length === 1, 'the flag question');
    await page.waitForTimeout(300);
    const shown = await overlayStates(page);
    assert.deepEqual(states.length ? shown.slice(0, 1) : shown, states);
    if (!states.length) assert.deepEqual(await toastTexts(page), []);
  });
}

test('each outcome: overlay states, toasts by code, the retry notice', async ({ open, standin }) => {
  const { page } = await openHome(open, standin);
  const outcomes = [
    ['native-transcription-error', { error: 'e', code: 'timeout', canRetry: true }, 'error: Transcription timed out / Please try again'],
    ['native-transcription-error', { error: 'e', code: 'audio_too_short', canRetry: false }, 'error: Recording too short / Hold the key a bit longer.'],
    ['native-transcription-error', { error: 'e', code: 'auth_error', canRetry: false }, 'error: Session Expired / Your session expired. Please try again.'],
    ['native-transcription-error', { error: 'Daily limit reached', code: 'access_denied', canRetry: false }, 'error: Transcription failed / Daily limit reached'],
    ['transcription-retry', { attempt: 3, max_attempts: 3, message: 'retry' }, 'info: Taking longer than usual / Retrying... (attempt 3/3)'],
  ];
  for (const [event, payload, toast] of outcomes) {
    const before = (await toastTexts(page)).length;
    await fire(page, event, payload);
    await eventually(async () => (await toastTexts(page))[before] === toast, toast);
  }
  // The native side hides the overlay after a failure; the page sends no state of its own.
  assert.deepEqual(await overlayStates(page), []);
});

test('a result with the flag off sends "done", then "hidden" 200 ms later; a lock sends the toggle mode', async ({ open, standin }) => {
  const { page } = await openHome(open, standin, { responses: { transcription_is_native_enabled: { value: false } }, clock: true });
  await fire(page, 'fn-key-locked', true);
  // The lock turns the hotkey unit's toggle on, which is a recording start of its own.
  await eventually(async () => (await overlayStates(page)).length === 2, 'the lock');
  await page.clock.pauseAt(Date.now() + 60_000);
  await fire(page, 'native-transcription-complete', result());
  await page.clock.runFor(1);
  await eventually(async () => (await overlayStates(page)).length === 3, 'done');
  await page.clock.runFor(198);
  assert.deepEqual(await overlayStates(page), ['recording toggle', 'recording toggle', 'done toggle']);
  await page.clock.runFor(1);
  await eventually(async () => (await overlayStates(page)).length === 4, 'hidden');
  assert.deepEqual((await overlayStates(page)).at(-1), 'hidden toggle');
});

test('the follow-up of a result: the paste entry, the service copy with the bearer token, the statistics strip renewed', async ({ open, standin }) => {
  const { page, account } = await openHome(open, standin);
  await eventually(async () => (await callsOf(page, 'db_get_dashboard_stats')).length > 0, 'the strip');
  await page.waitForTimeout(300);
  const statsReads = (await callsOf(page, 'db_get_dashboard_stats')).length;
  await fire(page, 'native-transcription-complete', result('tx-7'));
  await eventually(async () => (await callsOf(page, 'clipboard_set_current')).length === 1, 'the paste entry');
  assert.deepEqual(await callsOf(page, 'clipboard_set_current'), [{ text: 'Meet me at noon.', entryId: 'tx-7' }]);
  const [copy] = await arrived(standin, 'POST', '/api/transcriptions');
  assert.deepEqual(JSON.parse(copy.body), {
    id: 'tx-7',
    raw_text: 'meet me at noon',
    formatted_text: 'Meet me at noon.',
    timestamp: '2026-03-01T10:00:00Z',
    duration_seconds: 2.5,
    language: 'en',
    app_context: '{"app_name":"Editor"}',
    insertion_method: 'clipboard',
    source: 'desktop',
  });
  assert.equal(copy.authTokenSha256, tokenDigest(account.access_token));
  // The statistics strip reads its figures again once the community statistics have answered.
  await eventually(async () => (await callsOf(page, 'db_get_dashboard_stats')).length > statsReads, 'the strip renewed');
});

test('with text kept for no time: no service copy, both deletions 2 s later, the DELETE without a client header', async ({ open, standin }) => {
  const { page, account } = await openHome(open, standin, {
    clock: true,
    settingsFor: (account) => ({ [`retention_settings_${account.user.id}`]: JSON.stringify({ text_retention: '0' }) }),
  });
  await page.clock.pauseAt(Date.now() + 60_000);
  await fire(page, 'native-transcription-complete', result('tx-0'));
  for (let ms = 0; ms < 10; ms++) await page.clock.runFor(1);
  assert.equal((await callsOf(page, 'clipboard_set_current')).length, 1);
  await page.clock.runFor(1980);
  assert.deepEqual(await callsOf(page, 'db_delete_transcription'), []);
  for (let ms = 0; ms < 20; ms++) await page.clock.runFor(1);
  await eventually(async () => (await callsOf(page, 'db_delete_transcription')).length === 1, 'the local deletion');
  await page.clock.resume();
  const [deletion] = await arrived(standin, 'DELETE', '/api/transcriptions/tx-0');
  assert.equal(deletion.authScheme, 'Bearer');
  assert.equal(deletion.authTokenSha256, tokenDigest(account.access_token));
  assert.equal('x-voxlane-client' in deletion.headers, false);
  assert.deepEqual(await requests(standin, 'POST', '/api/transcriptions'), []);
});

test('none of the page\'s part while another page is shown, but a failure is told; the microphone notice comes once per load and names the chosen one', async ({ open, standin }) => {
  const { page } = await openHome(open, standin, { settings: { app_settings: JSON.stringify({ audio: { selectedMicrophoneName: 'USB Headset' } }) } });
  const press = async () => {
    await fire(page, 'hotkey-down', { eventType: 'hotkey-down', timestamp: 1, hotkey: 'Insert' });
    await fire(page, 'hotkey-up', { eventType: 'hotkey-up', timestamp: 2, hotkey: 'Insert' });
  };
  await eventually(async () => (await callsOf(page, 'hotkey_register')).length === 1, 'the registration');
  await press();
  await eventually(async () => (await emitted(page, 'overlay:mic-notification')).length === 1, 'the notice');
  await page.locator('aside[data-sidebar]').getByRole('link', { name: 'Help' }).click();
  await page.locator('[data-page="HelpPage"]').waitFor();
  await fire(page, 'native-recording-complete', recording(900));
  await fire(page, 'native-transcription-complete', result());
  await fire(page, 'native-transcription-error', { error: 'e', code: 'timeout', canRetry: true });
  // A failure is told on any page (the recording itself is kept by the native side).
  await eventually(async () => (await toastTexts(page)).length === 1, 'the failure toast');
  await page.waitForTimeout(500);
  assert.deepEqual(await toastTexts(page), ['error: Transcription timed out / Please try again']);
  assert.deepEqual(await callsOf(page, 'clipboard_set_current'), []);
  assert.deepEqual(await requests(standin, 'POST', '/api/transcriptions'), []);
  await page.locator('aside[data-sidebar]').getByRole('link', { name: 'Home' }).click();
  await homeReady(page);
  await press();
  await eventually(async () => (await overlayStates(page)).length === 2, 'the second recording state');
  assert.deepEqual(await emitted(page, 'overlay:mic-notification'), [{ deviceName: 'USB Headset' }]);
  // The hotkey stayed registered while the help page was shown.
  assert.deepEqual(await callsOf(page, 'hotkey_unregister'), []);
});

for (const { name, stored, applied } of [
  { name: 'none stored', stored: undefined, applied: [] },
  { name: 'a stored record', stored: '{"showInDock":false,"soundEffects":false}', applied: [{ config: { showInDock: false, showInMenuBar: true } }] },
  { name: 'an unreadable record', stored: '{oops', applied: [] },
]) {
  test(`the visibility flags at start with ${name}; the sign-in state at start and on every overlay start`, async ({ open, standin }) => {
    const { page } = await openHome(open, standin, { storage: stored === undefined ? undefined : { system_settings: stored } });
    // The page's own sends (the session provider sends its own state to the overlay window alone).
    const sent = () => page.evaluate(() => window.__fakeBridge.emitted.filter((e) => e.event === 'overlay:auth-status' && !e.target).map((e) => e.payload));
    await eventually(async () => (await sent()).length >= 1, 'the sign-in state');
    await page.waitForTimeout(300);
    const atStart = (await sent()).length;
    // The development server's strict mode runs the start steps twice.
    const distinct = [...new Set((await callsOf(page, 'app_apply_visibility_config')).map((c) => JSON.stringify(c)))];
    assert.deepEqual(distinct, applied.map((c) => JSON.stringify(c)));
    await page.evaluate(() => window.__fakeBridge.fire('overlay:ready', { timestamp: 1 }));
    await eventually(async () => (await sent()).length > atStart, 'the sign-in state again');
    assert.deepEqual(new Set((await sent()).map((payload) => payload.isAuthenticated)), new Set([true]));
  });
}

test('each announcement renews the history at once; the layout stacks below 40 rem', async ({ open, standin }) => {
  const { page } = await openHome(open, standin);
  const key = () => page.locator('[data-history-list]').getAttribute('data-history-key');
  const before = await key();
  await page.evaluate(() => {
    window.__fakeBridge.fire('transcriptions:updated', null);
    window.__fakeBridge.fire('transcriptions:updated', null);
  });
  await eventually(async () => (await key()) === before.replace(/-\d+$/, (n) => `-${Number(n.slice(1)) + 2}`), 'the renewed list');
  const direction = () => page.locator('[data-home-header]').evaluate((el) => getComputedStyle(el).flexDirection);
  await page.setViewportSize({ width: 639, height: 700 });
  assert.equal(await direction(), 'column');
  await page.setViewportSize({ width: 640, height: 700 });
  assert.equal(await direction(), 'row');
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Welcome back');
});

test('invitations with and without an inviter; names are text; accept refreshes the team status', async ({ open, standin }) => {
  const email = 'user@example.com';
  await standin.account({ email, onboarded: true });
  await standin.teams({
    teams: [
      { id: 'crew', name: '<b>Crew</b>', members: [{ email: 'lead@example.com', role: 'owner' }], invitations: [{ email, token: 'tok-1', status: 'pending', inviter_name: 'Lea <i>L</i>' }] },
      { id: 'band', name: 'Band', members: [{ email: 'boss@example.com', role: 'owner' }], invitations: [{ email, token: 'tok-2', status: 'pending' }] },
    ],
  });
  const { page } = await openHome(open, standin);
  const rows = page.locator('[data-invitation]');
  await eventually(async () => (await rows.count()) === 2, 'two invitations');
  const texts = await rows.evaluateAll((els) => els.map((el) => [...el.querySelectorAll('p')].map((p) => p.textContent)));
  assert.deepEqual(texts.sort(), [["You've been invited to join <b>Crew</b>", 'Invited by Lea <i>L</i>'], ["You've been invited to join Band"]].sort());
  assert.equal(await page.locator('[data-invitation-banner] b, [data-invitation-banner] i').count(), 0);
  const teamReads = async () => (await requests(standin, 'GET', '/api/teams')).filter((e) => e.path === '/api/teams').length;
  const readsBefore = await teamReads();
  await page.locator('[data-invitation="tok-2"]').getByRole('button', { name: 'Accept' }).click();
  await eventually(async () => (await requests(standin, 'POST', '/api/teams/invitations/tok-2/accept')).length === 1, 'the accept');
  await eventually(async () => (await teamReads()) > readsBefore, 'the team status read again');
});

// The home page's own transcription with the native side leaving it to the page: the frames the
// stand-in took, the rows in the local store, the overlay's toasts.
const WEB_PATH = {
  transcription_is_native_enabled: { value: false },
  get_captured_context: { value: { app_name: 'Editor', app_id: 'gedit' } },
  restore_focus_smart: { value: true },
  check_permissions: { value: { accessibility_granted: true, microphone_granted: true } },
  type_text: { value: { success: true, chars_inserted: 17, error: null } },
  clear_saved_focus: { value: null },
  save_audio_to_downloads: { value: '/home/user/Downloads/voxlane-failed-r.wav' },
};
const FAILED = 'failed-record-1';
const FAILED_PCM = Array.from({ length: 3200 }, (_, i) => (i * 5) % 256);
const withFailedRecord = (userId) => ({
  transcriptions: {
    [FAILED]: { id: FAILED, user_id: userId, raw_text: '', formatted_text: '', timestamp: new Date().toISOString(), duration_seconds: 1, status: 'failed', audio_file_path: `local://${FAILED}` },
  },
  audio: { [FAILED]: FAILED_PCM },
});
const historyAction = async (page, id, name) => {
  const item = page.locator(`[data-transcription-id="${id}"]`);
  await item.hover();
  await item.getByRole('button', { name, exact: true }).click();
};
const rowTexts = async (page) => {
  const { transcriptions, audio } = await database(page);
  return Object.values(transcriptions).map(
    (row) => `${row.status ?? 'done'} "${row.formatted_text}" ${row.duration_seconds} s, ${audio[row.id] ? `${audio[row.id].length} bytes kept` : 'no audio kept'}`,
  );
};
const dictate = (page) => fire(page, 'native-recording-complete', recording(1000, 3200));

for (const { name, scenario, seeded, act, until, frames, rows, toasts } of [
  {
    name: 'a dictation goes out whole at the release and is stored and typed',
    scenario: { webTranscribe: { attempts: [{ text: 'Dictated at home.' }] } },
    act: dictate,
    until: async (page) => (await callsOf(page, 'clear_saved_focus')).length === 1,
    frames: [['config sample_rate,channels,enhance', 'config app_context,enhance', 'audio 3200', 'stop']],
    rows: ['done "Dictated at home." 1 s, no audio kept'],
    toasts: [],
  },
  {
    name: 'a refused connection gives a failed row with the recording',
    scenario: { webTranscribeConnect: { default: { refuse: 503 } } },
    act: dictate,
    until: async (page) => (await failedRows(page)).length === 1,
    frames: [],
    rows: ['failed "" 1 s, 3200 bytes kept'],
    toasts: ['error: Connection failed / Could not connect to transcription service.'],
  },
  {
    name: 'Retry on a failed entry opens the dialog and replaces the row',
    scenario: { webTranscribe: { attempts: [{ text: 'Retried at home.' }] } },
    seeded: true,
    act: async (page) => {
      await historyAction(page, FAILED, 'Retry');
      await page.locator('[data-testid="retry-dialog"]').waitFor();
    },
    until: async (page) => (await rowTexts(page)).some((row) => row.includes('Retried at home.')),
    frames: [['config sample_rate,channels,enhance', 'config enhance', `audio ${FAILED_PCM.length}`, 'stop', 'closed 1000']],
    rows: [`done "Retried at home." 1 s, ${FAILED_PCM.length} bytes kept`],
    toasts: [],
  },
  {
    name: 'Download on an entry writes the WAV and toasts',
    seeded: true,
    act: (page) => historyAction(page, FAILED, 'Download'),
    until: async (page) => (await toastTexts(page)).length === 1,
    frames: [],
    rows: [`failed "" 1 s, ${FAILED_PCM.length} bytes kept`],
    toasts: ['success: Audio downloaded / Saved to Downloads'],
  },
]) {
  test(`with the flag off: ${name}`, async ({ open, standin }) => {
    if (scenario) await standin.setScenario(scenario);
    const { page } = await openHome(open, standin, { responses: WEB_PATH, databaseFor: seeded ? withFailedRecord : undefined });
    if (seeded) await page.locator(`[data-transcription-id="${FAILED}"]`).waitFor();
    await act(page);
    await eventually(() => until(page), name, 20000);
    await page.waitForTimeout(300);
    // Refused handshakes leave connections without frames.
    assert.deepEqual((await framesByConnection(standin)).filter((sent) => sent.length), frames);
    assert.deepEqual(await rowTexts(page), rows);
    // The 5 s "processing" notice comes or not, as the refused handshakes take their time.
    assert.deepEqual((await toastTexts(page)).filter((text) => !text.startsWith('info: Processing your transcription')), toasts);
    const downloads = await callsOf(page, 'save_audio_to_downloads');
    assert.deepEqual(downloads.map(({ bytes, filename }) => `${filename} ${bytes.length}`), name.startsWith('Download') ? [`voxlane-failed-r.wav ${FAILED_PCM.length + 44}`] : []);
  });
}

// The start pull and push wait on the service and the page's timers: on a starved machine they take
// many seconds.
const SYNC_BOUND_MS = 60000;
test('sync on "/": the start pull brings the service\'s record, the push sends a local one, an announced record renews the list once', async ({ open, standin }) => {
  const { account, bridge } = await signedIn(standin, { responses: NATIVE });
  const userId = account.user.id;
  const onService = async (id, text) => {
    const response = await fetch(`${standin.url}/api/transcriptions`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${account.access_token}` },
      body: JSON.stringify({ id, raw_text: text, formatted_text: text, timestamp: '2026-03-01T09:00:00.000Z', source: 'desktop' }),
    });
    assert.equal(response.status, 200);
  };
  await onService('from-service', 'Written on the laptop.');
  bridge.database = {
    transcriptions: {
      'from-here': { id: 'from-here', user_id: userId, raw_text: 'said here', formatted_text: 'Said here.', timestamp: '2026-03-01T08:00:00.000Z', synced_at: null },
    },
  };
  const page = await open('/', { bridge });
  await homeReady(page);
  const listed = () => page.locator('[data-history-text]').allTextContents();
  await eventually(async () => (await listed()).some((text) => text.includes('Written on the laptop.')), 'the pulled record listed', SYNC_BOUND_MS);
  const pushed = await eventually(async () => (await standin.data(userId)).transcriptions.find((r) => r.id === 'from-here'), 'the pushed record', SYNC_BOUND_MS);
  assert.equal(pushed.formatted_text, 'Said here.');
  await eventually(async () => (await page.evaluate(() => window.__fakeBridge.database())).transcriptions['from-here'].synced_at, 'the push marked', SYNC_BOUND_MS);

  const socketOpen = async () => (await standin.request('GET', '/_standin/sync')).open === 1;
  await eventually(socketOpen, 'the sync socket', SYNC_BOUND_MS);
  const key = () => page.locator('[data-history-list]').getAttribute('data-history-key');
  const before = await key();
  await onService('announced', 'Written on the phone.');
  const announce = (type) => standin.request('POST', '/_standin/sync/send', { user_id: userId, message: { type, id: 'announced' } });
  await announce('transcription_created');
  await announce('transcription_updated');
  await eventually(async () => (await listed()).some((text) => text.includes('Written on the phone.')), 'the announced record listed', SYNC_BOUND_MS);
  // Past the renewal's wait once more: nothing renews the list again.
  await page.waitForTimeout(800);
  const counter = (text) => Number(text.split('-').at(-1));
  assert.equal(counter(await key()), counter(before) + 1);
}, { timeoutMs: 180000 });
