// The onboarding's setup, tutorial and success steps against the fake bridge, the stand-in service
// and Chromium's fake microphone.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });
const atPath = (page, path) => eventually(async () => pathOf(page) === path, `the path ${path}`);
const button = (page, name) => page.getByRole('button', { name, exact: true });
const sent = async (standin, path) =>
  (await standin.log())
    .filter((e) => e.kind === 'request' && e.method !== 'OPTIONS' && e.path.startsWith(path))
    .map((e) => ({ path: e.path, body: e.body === undefined ? undefined : JSON.parse(e.body) }));
const callsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const fire = (page, event, payload) => page.evaluate(([name, data]) => window.__fakeBridge.fire(name, data), [event, payload]);

// The hotkey answers of a first run: nothing registered yet, registration succeeds.
const hotkeyFirstRun = { hotkey_is_registered: { value: false }, hotkey_register: { value: null }, show_overlay: { value: null }, hide_overlay: { value: null } };

async function onboardingUser(standin, extra = {}) {
  const { bridge } = await signedIn(standin, { onboarded: false, responses: { ...hotkeyFirstRun, ...extra } });
  return bridge;
}

// Replaces the webview's device list and refuses the microphone, as a machine with these inputs
// that cannot be opened.
const injectDevices = (devices) => async (page) =>
  page.addInitScript((list) => {
    navigator.mediaDevices.enumerateDevices = async () =>
      list.map((device) => ({ kind: 'audioinput', groupId: '', toJSON() {}, ...device }));
    navigator.mediaDevices.getUserMedia = async () => {
      throw new DOMException('Requested device not found', 'NotFoundError');
    };
  }, devices);

for (const { name, devices, count, label } of [
  { name: 'no input', devices: [], count: '0 microphones available', label: 'Default microphone' },
  { name: 'one input', devices: [{ deviceId: 'a1b2c3d4e5f6', label: '' }], count: '1 microphone available', label: 'Microphone a1b2c3d4' },
  {
    name: 'three inputs',
    devices: [
      { deviceId: 'usb', label: 'USB headset' },
      { deviceId: 'desk', label: 'Desk microphone' },
      { deviceId: 'cam', label: 'Webcam' },
    ],
    count: '3 microphones available',
    label: 'USB headset',
  },
]) {
  test(`the setup's microphone stage with ${name}`, async ({ open, standin }) => {
    const page = await open('/onboarding/setup', { bridge: await onboardingUser(standin), beforeLoad: injectDevices(devices) });
    await page.getByText(count).waitFor();
    const device = page.getByTestId('device-button');
    assert.match(await device.textContent(), new RegExp(`^${label}`));
    await device.click();
    assert.equal(await page.getByTestId('device-list').count(), devices.length > 0 ? 1 : 0);
    if (devices.length > 1) {
      await page.getByTestId('device-list').getByRole('button', { name: 'Desk microphone' }).click();
      assert.equal(await page.getByTestId('device-list').count(), 0);
      assert.match(await device.textContent(), /^Desk microphone/);
      // A press outside the device area closes an open list.
      await device.click();
      await page.getByRole('heading', { name: 'Speak to test your microphone' }).click();
      assert.equal(await page.getByTestId('device-list').count(), 0);
    }
    assert.equal(await page.getByTestId('mic-level').getAttribute('data-lit'), 'false');
    assert.equal(await page.getByTestId('mic-level').getAttribute('data-level'), '0.000');
  });
}

test('the setup lists the microphones again once capture has started and when a device comes', async ({ open, standin }) => {
  const page = await open('/onboarding/setup', {
    bridge: await onboardingUser(standin),
    // As the webview does: no inputs are named before a capture has opened.
    beforeLoad: (p) =>
      p.addInitScript(() => {
        const media = navigator.mediaDevices;
        const open = media.getUserMedia.bind(media);
        window.__inputs = [{ deviceId: 'usb', label: 'USB headset' }, { deviceId: 'desk', label: 'Desk microphone' }];
        let opened = false;
        media.enumerateDevices = async () =>
          (opened ? window.__inputs : []).map((device) => ({ kind: 'audioinput', groupId: '', toJSON() {}, ...device }));
        media.getUserMedia = async (constraints) => {
          const stream = await open(constraints);
          opened = true;
          return stream;
        };
      }),
  });
  await page.getByText('2 microphones available').waitFor();
  await page.evaluate(() => {
    window.__inputs.push({ deviceId: 'cam', label: 'Webcam' });
    navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
  });
  await page.getByText('3 microphones available').waitFor();
});

// Keeps every capture stream the page opens in window.__streams.
const keepStreams = (page) =>
  page.addInitScript(() => {
    const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    window.__streams = [];
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      const stream = await open(constraints);
      window.__streams.push(stream);
      return stream;
    };
  });

test("Chromium's fake microphone moves the meter; the next stage stops it", async ({ open, standin }) => {
  // Arrive as a user does, by a click, so the page may start audio.
  const page = await open('/onboarding/permissions', { bridge: await onboardingUser(standin), beforeLoad: keepStreams });
  await button(page, 'Continue').click();
  await shown(page, 'OnboardingSetupPage');
  await eventually(async () => (await page.getByTestId('mic-level').getAttribute('data-lit')) === 'true', 'lit bars');
  await button(page, 'Yes, continue').click();
  await page.getByTestId('hotkey-tile').waitFor();
  await eventually(() => page.evaluate(() => window.__streams.every((stream) => !stream.active)), 'every capture stopped');
  await button(page, 'Back').click();
  await eventually(() => page.evaluate(() => window.__streams.at(-1).active), 'a new capture');
  await eventually(async () => (await page.getByTestId('mic-level').getAttribute('data-lit')) === 'true', 'lit bars again');
});

test('the hotkey stage registers the configured hotkey, and its presses turn the tile', async ({ open, standin }) => {
  const page = await open('/onboarding/setup', { bridge: await onboardingUser(standin) });
  await button(page, 'Yes, continue').waitFor();
  assert.deepEqual(await callsOf(page, 'hotkey_register'), []);
  await button(page, 'Yes, continue').click();
  await page.getByText('Press the keyboard shortcut to test it out').waitFor();
  const tile = page.getByTestId('hotkey-tile');
  assert.equal(await tile.textContent(), 'Insert');
  await eventually(async () => (await callsOf(page, 'hotkey_register')).length > 0, 'the registration');
  assert.equal((await callsOf(page, 'hotkey_register'))[0].config.hotkey, 'Insert');
  const stamp = { timestamp: Date.now(), hotkey: 'Insert' };
  for (const [event, pressed] of [['hotkey-down', 'true'], ['hotkey-up', 'false'], ['hotkey-down', 'true']]) {
    await fire(page, event, { ...stamp, eventType: event });
    await eventually(async () => (await tile.getAttribute('data-pressed')) === pressed, `the tile after ${event}`);
  }

  // A shortcut saved in the capture dialog shows on the tile; the subtitle keeps the default.
  await page.evaluate(() => {
    window.__fakeBridge.script('hotkey_update_config', { value: null });
    window.__fakeBridge.script('hotkey_is_registered', { value: true });
  });
  await button(page, 'No, change shortcut').click();
  await button(page, 'Click to record new shortcut').click();
  await page.keyboard.press('Control+Alt+KeyD');
  await button(page, 'Save shortcut').click();
  await eventually(async () => (await tile.textContent()) === 'Ctrl+Alt+D', 'the saved shortcut on the tile');
  await page.getByText('Change keyboard shortcut').waitFor({ state: 'detached' });
  assert.deepEqual(await page.locator('kbd').allTextContents(), ['Insert']);
  assert.equal(await tile.textContent(), 'Ctrl+Alt+D');
});

test("Continue saves the languages, reports step 4 and leads to the tutorial", async ({ open, standin }) => {
  const page = await open('/onboarding/setup', { bridge: await onboardingUser(standin) });
  await button(page, 'Yes, continue').click();
  await button(page, 'Yes').click();
  await page.locator('[data-language-chip="en"]').waitFor();
  await button(page, 'Change languages').first().click();
  await page.getByPlaceholder('Search languages...').fill('deu');
  const dialog = page.getByRole('dialog');
  assert.deepEqual(await dialog.locator('[data-language]').evaluateAll((rows) => rows.map((row) => row.dataset.language)), ['de']);
  await dialog.locator('[data-language="de"]').click();
  await button(dialog, 'Done').click();
  await page.locator('[data-language-chip="de"]').waitFor();
  const before = (await sent(standin, '/api/onboarding/')).length;
  await button(page, 'Continue').click();
  await atPath(page, '/onboarding/learn');
  const requests = (await sent(standin, '/api/onboarding/')).slice(before).filter((r) => r.path !== '/api/onboarding/status');
  assert.deepEqual(requests, [
    { path: '/api/onboarding/languages', body: { preferred_languages: ['en', 'de'] } },
    { path: '/api/onboarding/complete', body: { step: 4 } },
  ]);
});

const styleCalls = async (page) => (await callsOf(page, 'set_style_override')).map((args) => args.style);

test('the tutorial turns tutorial mode on while shown and forces each field its style while focused', async ({ open, standin }) => {
  const page = await open('/onboarding/learn', { bridge: await onboardingUser(standin) });
  await shown(page, 'OnboardingLearnPage');
  // The start-up reset first, then the page's own calls; the first field takes the focus by itself.
  await eventually(async () => (await styleCalls(page)).includes('excited'), 'the chat style');
  assert.deepEqual((await callsOf(page, 'set_tutorial_mode')).map((a) => a.enabled).slice(0, 2), [false, true]);
  assert.equal(await page.getByTestId('tutorial-status').textContent(), 'Press Insert and speak');
  await page.getByRole('heading', { name: 'Press the keyboard shortcut to use Voxlane' }).click();
  await eventually(async () => (await styleCalls(page)).at(-1) === null, 'the cleared style');
  assert.equal(await page.getByTestId('tutorial-status').textContent(), 'Click on the textbox first!');
  await page.locator('[data-tutorial-field="message"]').click();
  await eventually(async () => (await styleCalls(page)).at(-1) === 'excited', 'the chat style again');
  // The user can dictate: the hotkey is registered and the overlay hears the sign-in state.
  await eventually(async () => (await callsOf(page, 'hotkey_register')).length > 0, 'the registration');
  assert.deepEqual((await emitted(page, 'overlay:auth-status')).at(-1), { isAuthenticated: true });

  const stamp = { timestamp: Date.now(), hotkey: 'Insert' };
  await fire(page, 'hotkey-down', { ...stamp, eventType: 'hotkey-down' });
  await page.getByText('Recording... speak now!').waitFor();
  await fire(page, 'hotkey-up', { ...stamp, eventType: 'hotkey-up' });
  await eventually(async () => (await emitted(page, 'overlay:recording-state')).length === 2, 'the processing state');
  await fire(page, 'native-transcription-complete', { text: 'Yes, it works great!', rawText: 'yes it works great' });
  await eventually(async () => (await emitted(page, 'overlay:recording-state')).length === 3, 'three overlay states');
  assert.deepEqual(await emitted(page, 'overlay:recording-state'), [
    { state: 'recording', mode: 'hold' },
    { state: 'processing', mode: 'hold' },
    { state: 'hidden', mode: 'hold' },
  ]);
  assert.ok((await callsOf(page, 'show_overlay')).length > 0);
  // The transcription completed the tab: Next shows and the e-mail tab opens.
  await button(page, 'Next').click();
  await page.locator('[data-tutorial-field="email"]').waitFor();
  await eventually(async () => (await styleCalls(page)).at(-1) === 'formal', 'the e-mail style');

  await button(page, 'Continue').click();
  await atPath(page, '/onboarding/success');
  await eventually(async () => (await callsOf(page, 'set_tutorial_mode')).at(-1)?.enabled === false, 'tutorial mode off');
});

test('the tutorial tabs complete by length or by a long enough dictation, and unlock in order', async ({ open, standin }) => {
  const page = await open('/onboarding/learn', { bridge: await onboardingUser(standin) });
  const tab = (name) => page.getByRole('button', { name });
  const chat = page.locator('[data-tutorial-field="message"]');
  await chat.waitFor();
  assert.equal(await button(page, 'Skip').count(), 1);
  await chat.fill('ten chars!');
  assert.equal(await tab('Draft an email').isDisabled(), true);
  await chat.fill('eleven char');
  await eventually(async () => !(await tab('Draft an email').isDisabled()), 'the e-mail tab open');
  assert.equal(await tab('Whisper a note').isDisabled(), true);
  assert.equal(await button(page, 'Continue').count(), 1);

  await tab('Draft an email').click();
  const email = page.locator('[data-tutorial-field="email"]');
  await email.click();
  await fire(page, 'native-transcription-complete', { text: '  Hello ' });
  await fire(page, 'native-transcription-complete', { text: 'Dear Mr. Smith' });
  await eventually(async () => !(await tab('Whisper a note').isDisabled()), 'the note tab open');
  assert.equal(await email.inputValue(), '');
  await tab('Whisper a note').click();
  await page.locator('[data-tutorial-field="note"]').fill('Call mom, fix the light');
  // The last tab's own Continue and the left column's are the same action.
  assert.equal(await button(page, 'Continue').count(), 2);
});

test('Skip reports step 5, the success page step 7, each once', async ({ open, standin }) => {
  const bridge = await onboardingUser(standin);
  const page = await open('/onboarding/learn', { bridge });
  await button(page, 'Skip').click();
  await shown(page, 'OnboardingSuccessPage');
  await page.getByText("You're all set!").waitFor();
  await eventually(async () => (await sent(standin, '/api/onboarding/complete')).length >= 2, 'both reports');
  // Past the second volley: nothing else was reported.
  await page.waitForTimeout(1500);
  assert.deepEqual((await sent(standin, '/api/onboarding/complete')).map((r) => r.body), [{ step: 5 }, { step: 7 }]);
  await button(page, 'Start using Voxlane').click();
  await atPath(page, '/');
});

test('the success page\'s confetti falls without a worker and goes with the page', async ({ open, standin }) => {
  const bridge = await onboardingUser(standin);
  const page = await open('/onboarding/success', {
    bridge,
    beforeLoad: (p) =>
      p.addInitScript(() => {
        window.__workers = 0;
        const Original = window.Worker;
        window.Worker = class extends Original {
          constructor(...args) {
            super(...args);
            window.__workers += 1;
          }
        };
      }),
  });
  await shown(page, 'OnboardingSuccessPage');
  const canvases = () => page.evaluate(() => document.querySelectorAll('body > canvas').length);
  await eventually(async () => (await canvases()) === 1, 'the confetti');
  assert.equal(await page.evaluate(() => window.__workers), 0);
  await button(page, 'Start using Voxlane').click();
  await atPath(page, '/');
  await eventually(async () => (await canvases()) === 0, 'the confetti gone with the page');
  assert.equal(page.consoleLines.filter((line) => /worker|Content Security Policy/i.test(line)).length, 0);
});

for (const { name, path, page: startPage, session } of [
  { name: 'a reload on the tutorial', path: '/onboarding/learn', page: 'OnboardingLearnPage', session: true },
  { name: 'a signed-out start', path: '/onboarding/success', page: 'OnboardingSuccessPage', session: false },
]) {
  test(`${name} resets tutorial mode and the style before anything turns them on`, async ({ open, standin }) => {
    const bridge = session ? await onboardingUser(standin) : {};
    const page = await open(path, { bridge });
    await shown(page, startPage);
    if (session) await page.reload();
    await shown(page, startPage);
    const modeCalls = async () => (await calls(page)).filter((c) => c.cmd === 'set_tutorial_mode' || c.cmd === 'set_style_override');
    await eventually(async () => (await modeCalls()).length >= 2, 'the resets');
    if (session) await eventually(async () => (await modeCalls()).some((c) => c.args.enabled === true), 'tutorial mode on');
    const [first, second] = await modeCalls();
    assert.deepEqual([first, second], [
      { cmd: 'set_tutorial_mode', args: { enabled: false } },
      { cmd: 'set_style_override', args: { style: null } },
    ]);
  });
}
