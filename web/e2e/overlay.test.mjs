// The overlay window's page on the fake bridge and Playwright's clock: the recording pill, the level
// meter, toasts, notices, when the window is shown and hidden, and its start-up.
import assert from 'node:assert/strict';
import { calls, emitted, eventually, test } from './helpers.mjs';

const START = Date.parse('2026-03-02T10:00:00Z');
const OVERLAY_EVENTS = ['overlay:recording-state', 'overlay:audio-level', 'native-audio-level', 'overlay:toast',
  'overlay:auth-status', 'overlay:mic-notification', 'overlay:auto-learn-notification'];

// A few turns of the page's task queue (not on the fake clock), so React's effects have run.
const settle = (page) =>
  page.evaluate(async () => {
    for (let i = 0; i < 5; i += 1) {
      await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
      });
    }
  });
// Moves the paused clock on in small steps, letting the page settle in between.
const advance = async (page, ms) => {
  for (let left = ms; left > 0; left -= Math.min(left, 50)) {
    await page.clock.runFor(Math.min(left, 50));
    await settle(page);
  }
};
const fire = async (page, event, payload) => {
  await page.evaluate(([e, p]) => window.__fakeBridge.fireHere(e, p), [event, payload]);
  await settle(page);
};
const count = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).length;
const pill = (page) => page.getByTestId('recording-pill');
const toastCards = (page) => page.getByTestId('overlay-toast');
const bars = (page) =>
  page.getByTestId('waveform-bar').evaluateAll((spans) =>
    spans.map((span) => ({
      cls: [...span.classList].find((c) => c !== 'voxlane-waveform-bar'),
      factor: Number(span.style.getPropertyValue('--bar-height-scale')).toFixed(4),
    })));
const audioScale = (page) => page.getByTestId('waveform').evaluate((row) => row.style.getPropertyValue('--audio-scale'));

async function openOverlay(open, { signedIn = true, seed = {}, colorScheme, settings } = {}) {
  const page = await open('/overlay.html', {
    colorScheme,
    bridge: {
      settings,
      responses: {
        show_overlay: { value: null },
        hide_overlay: { value: null },
        auth_is_authenticated: { value: signedIn },
      },
    },
    beforeLoad: async (p) => {
      await p.addInitScript((values) => Object.entries(values).forEach(([k, v]) => localStorage.setItem(k, v)), seed);
      await p.clock.install({ time: START });
      await p.clock.pauseAt(START + 1_000);
    },
  });
  await eventually(
    () => page.evaluate((names) => names.every((n) => window.__fakeBridge.listenerCount(n) === 1), OVERLAY_EVENTS),
    'the overlay listeners',
  );
  await eventually(async () => (await count(page, 'auth_is_authenticated')) === 1, 'the sign-in question');
  // The fake bridge answers on the next timer turn.
  await page.clock.runFor(1);
  await settle(page);
  return page;
}

test('the page: its title, a see-through root element, one sign-in question and one ready', async ({ open }) => {
  const page = await openOverlay(open);
  assert.equal(await page.title(), 'Voxlane Overlay');
  assert.equal(await page.locator('#root').count(), 0);
  const look = await page.evaluate(() =>
    ['html', 'body', '#overlay-root'].map((selector) => {
      const style = getComputedStyle(document.querySelector(selector));
      return [style.backgroundColor, style.margin, style.padding, style.overflow];
    }));
  for (const row of look) assert.deepEqual(row, ['rgba(0, 0, 0, 0)', '0px', '0px', 'hidden']);
  // The sign-in question goes out once, after every listener is in place (openOverlay waits for both).
  assert.equal(await count(page, 'auth_is_authenticated'), 1);
  assert.deepEqual(await emitted(page, 'overlay:ready'), [{ timestamp: START + 1_000 }]);
});

test('the recording pill, its meter and its buttons follow the state and the mode', async ({ open }) => {
  const page = await openOverlay(open);
  const cases = [
    // state, mode, pill, buttons, dots, bars
    ['recording', 'hold', true, 0, false, 10],
    ['recording', 'toggle', true, 2, false, 10],
    ['processing', 'toggle', true, 0, true, 5],
    ['processing', 'hold', true, 0, true, 5],
    ['done', 'hold', false, 0, false, 0],
    ['hidden', 'toggle', false, 0, false, 0],
  ];
  for (const [state, mode, drawn, buttons, dots, barCount] of cases) {
    await fire(page, 'overlay:recording-state', { state, mode });
    const what = `${state}/${mode}`;
    assert.equal(await pill(page).count(), drawn ? 1 : 0, what);
    assert.equal(await page.locator('[data-testid="recording-pill"] button').count(), buttons, what);
    assert.equal(await page.getByTestId('processing-dots').count(), dots ? 1 : 0, what);
    assert.equal((await bars(page)).length, barCount, what);
  }
  assert.ok(page.consoleLines.some((line) =>
    /^log: \[DIAG\] overlay state transition: processing \(mode=toggle\) at 2026-03-02T10:00:01\.\d{3}Z$/.test(line)), page.consoleLines.join('\n'));

  // Both buttons ask the main window to stop, and nothing else.
  await fire(page, 'overlay:recording-state', { state: 'recording', mode: 'toggle' });
  await page.getByRole('button', { name: 'Cancel recording' }).dispatchEvent('click');
  await page.getByRole('button', { name: 'Stop recording' }).dispatchEvent('click');
  const sent = (await page.evaluate(() => window.__fakeBridge.emitted)).filter((e) => e.event !== 'overlay:ready');
  assert.deepEqual(sent.map((e) => [e.event, e.payload ?? null]), [['overlay:stop-recording', null], ['overlay:stop-recording', null]]);

  // A toast takes the pill's place until it is gone; the pill then comes back.
  await fire(page, 'overlay:toast', { type: 'info', message: 'Saved', duration: 100 });
  assert.equal(await toastCards(page).count(), 1);
  assert.equal(await pill(page).count(), 0);
  await advance(page, 400);
  assert.equal(await toastCards(page).count(), 0);
  assert.equal(await pill(page).count(), 1);
});

test('signed out: toasts and notices show, the pill never does, native levels change nothing', async ({ open }) => {
  const page = await openOverlay(open, { signedIn: false });
  await fire(page, 'overlay:recording-state', { state: 'recording', mode: 'toggle' });
  assert.equal(await pill(page).count(), 0);
  await fire(page, 'overlay:recording-state', { state: 'hidden', mode: 'hold' });
  const shows = await count(page, 'show_overlay');
  await fire(page, 'native-audio-level', { level: 0.5, peak: 0.6, isSpeech: true });
  await advance(page, 100);
  assert.equal(await count(page, 'show_overlay'), shows, 'a native level shows nothing');
  await fire(page, 'overlay:toast', { type: 'success', message: 'Note saved' });
  await fire(page, 'overlay:mic-notification', { deviceName: 'USB Microphone' });
  assert.equal(await toastCards(page).count(), 1);
  assert.equal(await page.getByTestId('microphone-pill').textContent(), 'USB Microphone');

  // Signing in through the event lets the same native levels bring the pill up.
  await fire(page, 'overlay:auth-status', { isAuthenticated: true });
  await advance(page, 5_200);
  await fire(page, 'native-audio-level', { level: 0.5, peak: 0.6, isSpeech: true });
  assert.equal(await pill(page).count(), 1);
});

test('native levels bring the pill up and take it down 2 s after the last one', async ({ open }) => {
  const page = await openOverlay(open);
  const level = { level: 0.4, peak: 0.5, isSpeech: true };
  await fire(page, 'native-audio-level', level);
  assert.equal(await pill(page).count(), 1);
  assert.equal(await audioScale(page), '1.6');
  await advance(page, 1_900);
  await fire(page, 'native-audio-level', level);
  await advance(page, 1_950);
  assert.equal(await pill(page).count(), 1, 'each level restarts the 2 s');
  await advance(page, 100);
  assert.equal(await pill(page).count(), 0);

  // The timer only ends "recording": a processing state stays.
  await fire(page, 'native-audio-level', level);
  await fire(page, 'overlay:recording-state', { state: 'processing', mode: 'hold' });
  await advance(page, 2_100);
  assert.equal(await pill(page).getAttribute('data-state'), 'processing');
});

test('the meter: bar shapes, hysteresis, the scale and the frozen bars', async ({ open }) => {
  const page = await openOverlay(open);
  await fire(page, 'overlay:recording-state', { state: 'recording', mode: 'hold' });
  const ten = ['0.2500', '0.5463', '0.7685', '0.9167', '0.9907', '0.9907', '0.9167', '0.7685', '0.5463', '0.2500'];
  assert.deepEqual((await bars(page)).map((b) => b.factor), ten);
  const steps = [
    // level, class of every bar, --audio-scale
    [0, 'voxlane-waveform-silent', '0'],
    [0.02, 'voxlane-waveform-silent', '0.08'],
    [0.05, 'voxlane-waveform-active', '0.2'],
    [0.02, 'voxlane-waveform-active', '0.08'],
    [0.006, 'voxlane-waveform-active', '0.024'],
    [0.004, 'voxlane-waveform-silent', '0.016'],
    [0.25, 'voxlane-waveform-active', '1'],
  ];
  for (const [value, cls, scale] of steps) {
    await fire(page, 'overlay:audio-level', { level: value });
    assert.deepEqual([...new Set((await bars(page)).map((b) => b.cls))], [cls], `level ${value}`);
    assert.equal(await audioScale(page), scale, `level ${value}`);
  }
  // Drawn: a silent bar is 4 px high; an active one runs the wave with its own delay.
  const drawn = await page.getByTestId('waveform-bar').evaluateAll((spans) =>
    spans.map((span) => ({ name: getComputedStyle(span).animationName, delay: span.style.animationDelay })));
  assert.deepEqual(drawn.slice(0, 3), [
    { name: 'voxlane-wave', delay: '0s' },
    { name: 'voxlane-wave', delay: '-0.618034s' },
    { name: 'voxlane-wave', delay: '-0.236068s' },
  ]);
  await fire(page, 'overlay:audio-level', { level: 0 });
  // The opacity eases over 0.1 s of the page's own animation time, which the fake clock does not drive.
  const silent = () => page.getByTestId('waveform-bar').first().evaluate((span) => {
    const style = getComputedStyle(span);
    return JSON.stringify([style.height, style.width, style.opacity, style.animationName]);
  });
  await eventually(async () => (await silent()) === '["4px","2px","0.4","none"]', 'a silent bar');

  await fire(page, 'overlay:recording-state', { state: 'processing', mode: 'hold' });
  assert.deepEqual(await bars(page), ['0.2500', '0.8125', '1.0000', '0.8125', '0.2500'].map((factor) => ({ cls: 'voxlane-waveform-frozen', factor })));
  assert.equal(await audioScale(page), '1');
});

test('the paste hint names the paste shortcut the user chose', async ({ open }) => {
  const page = await openOverlay(open, { settings: { app_settings: JSON.stringify({ pasteShortcut: 'Ctrl+Shift+V' }) } });
  await eventually(async () => (await calls(page)).some((c) => c.cmd === 'db_get_setting'), 'the settings read');
  await page.clock.runFor(1);
  await settle(page);
  await fire(page, 'overlay:toast', { type: 'info', messageKey: 'toast.copiedToClipboard', descriptionKey: 'toast.pressToPaste', duration: 60_000 });
  assert.deepEqual(await toastCards(page).nth(0).locator('p').allTextContents(), ['Text copied to clipboard', 'Press Ctrl+Shift+V to paste']);
});

test('toasts: keys over texts, translated labels keeping their events, texts never read as markup', async ({ open }) => {
  const page = await openOverlay(open);
  await fire(page, 'overlay:toast', {
    type: 'info',
    message: 'ignored',
    messageKey: 'toast.copiedToClipboard',
    descriptionKey: 'toast.pressToPaste',
    duration: 60_000,
    action: { label: 'Go', event: 'open-troubleshoot-article' },
    actionKey: 'recording.stop',
    cancel: { label: 'Not now', event: 'dismiss-toast' },
  });
  await fire(page, 'overlay:toast', {
    type: 'error',
    message: '<img src=x onerror="window.__injected=1"><b>Connection failed</b>',
    description: '<script>window.__injected=2</script>',
    duration: 60_000,
  });
  await fire(page, 'overlay:toast', { type: 'celebration', message: 'Something new', duration: 60_000 });
  const cards = toastCards(page);
  assert.equal(await cards.count(), 3);
  assert.deepEqual(await cards.nth(0).locator('p').allTextContents(), ['Text copied to clipboard', 'Press Ctrl+Alt+V to paste']);
  assert.deepEqual(await cards.nth(0).getByRole('button').allTextContents(), ['Not now', 'Stop recording', '']);
  assert.deepEqual(await cards.nth(1).locator('p').allTextContents(), [
    '<img src=x onerror="window.__injected=1"><b>Connection failed</b>',
    '<script>window.__injected=2</script>',
  ]);
  assert.equal(await page.locator('[data-testid="overlay-toast"] img, [data-testid="overlay-toast"] b, [data-testid="overlay-toast"] script').count(), 0);
  assert.equal(await page.evaluate(() => window.__injected), undefined);
  // An unknown type looks like "info".
  const iconOf = (card) => card.getByTestId('toast-icon').locator('svg').getAttribute('class');
  assert.equal(await iconOf(cards.nth(2)), await iconOf(cards.nth(0)));
  assert.match(await iconOf(cards.nth(0)), /lucide-info/);
  // The translated action still sends its own event.
  await cards.nth(0).getByRole('button', { name: 'Stop recording' }).dispatchEvent('click');
  assert.deepEqual((await emitted(page, 'open-troubleshoot-article')).map((p) => p ?? null), [null]);
});

test('toast durations, the progress bar and closing', async ({ open }) => {
  const page = await openOverlay(open);
  const width = (card) => card.getByTestId('toast-progress').evaluate((bar) => bar.style.width);
  // A duration of 0 closes on the first tick; the fade-out then lasts 150 ms.
  await fire(page, 'overlay:toast', { type: 'success', message: 'Quick', duration: 0 });
  const card = toastCards(page).first();
  assert.match(await card.getAttribute('class'), /animate-toast-fade-in/);
  await advance(page, 50);
  assert.match(await card.getAttribute('class'), /animate-toast-fade-out/);
  assert.equal(await width(card), '100%');
  await advance(page, 100);
  assert.equal(await toastCards(page).count(), 1);
  await advance(page, 50);
  assert.equal(await toastCards(page).count(), 0);

  // Without a duration a toast stays 5 s; the bar grows 1 % per 50 ms tick.
  await fire(page, 'overlay:toast', { type: 'warning', message: 'Default' });
  await advance(page, 2_500);
  assert.equal(await width(toastCards(page).first()), '50%');
  await advance(page, 2_450);
  assert.match(await toastCards(page).first().getAttribute('class'), /animate-toast-fade-in/);
  await advance(page, 50);
  assert.match(await toastCards(page).first().getAttribute('class'), /animate-toast-fade-out/);
  await advance(page, 150);
  assert.equal(await toastCards(page).count(), 0);

  // The close button; the toasts stack oldest first.
  await fire(page, 'overlay:toast', { type: 'info', message: 'First', duration: 60_000 });
  await fire(page, 'overlay:toast', { type: 'info', message: 'Second', duration: 60_000 });
  assert.deepEqual(await toastCards(page).locator('p').allTextContents(), ['First', 'Second']);
  await toastCards(page).first().getByTestId('toast-close').dispatchEvent('click');
  await advance(page, 150);
  assert.deepEqual(await toastCards(page).locator('p').allTextContents(), ['Second']);
});

test('toast buttons send their event and close; a button naming another event only closes', async ({ open }) => {
  const page = await openOverlay(open);
  const noAudio = {
    type: 'warning',
    message: 'No audio detected',
    description: 'No sound was detected from your microphone',
    duration: 8_000,
    cancel: { label: 'Dismiss', event: 'dismiss-toast' },
    action: { label: 'Troubleshoot', event: 'open-troubleshoot-article' },
  };
  const cases = [
    ['Troubleshoot', noAudio, 'open-troubleshoot-article'],
    ['Dismiss', noAudio, 'dismiss-toast'],
    ['Press', { type: 'info', message: 'Odd', action: { label: 'Press', event: 'hotkey-down' } }, null],
    ['Later', { type: 'info', message: 'Odd', cancel: { label: 'Later', event: 'overlay:toast' } }, null],
  ];
  for (const [label, toast, event] of cases) {
    await page.evaluate(() => window.__fakeBridge.emitted.splice(0));
    await fire(page, 'overlay:toast', toast);
    await toastCards(page).getByRole('button', { name: label }).dispatchEvent('click');
    assert.match(await toastCards(page).getAttribute('class'), /animate-toast-fade-out/, label);
    await advance(page, 150);
    assert.equal(await toastCards(page).count(), 0, label);
    const sent = (await page.evaluate(() => window.__fakeBridge.emitted)).filter((e) => e.event !== 'overlay:ready');
    assert.deepEqual(sent.map((e) => [e.event, e.payload ?? null]), event ? [[event, null]] : [], label);
  }
});

test('notices: the microphone for 2.5 s, a learned word for 3 s, their timers never cancelled', async ({ open }) => {
  const page = await openOverlay(open);
  const mic = page.getByTestId('microphone-pill');
  await fire(page, 'overlay:mic-notification', { deviceName: 'Built-in Audio Analog Stereo' });
  await advance(page, 1_000);
  await fire(page, 'overlay:mic-notification', { deviceName: 'USB Headset' });
  assert.equal(await mic.textContent(), 'USB Headset');
  await advance(page, 1_450);
  assert.equal(await mic.count(), 1);
  // The first notice's timer clears the second 1.5 s after it came.
  await advance(page, 50);
  assert.equal(await mic.count(), 0);

  const shows = await count(page, 'show_overlay');
  await fire(page, 'overlay:auto-learn-notification', { original: 'teh', corrected: 'the' });
  const learned = page.getByTestId('auto-learn-pill');
  assert.equal(await learned.textContent(), 'Learned: teh → the');
  assert.equal(await learned.locator('s').textContent(), 'teh');
  assert.equal(await count(page, 'show_overlay'), shows + 1);
  assert.ok(page.consoleLines.includes('log: [Overlay] Auto-learn notification state set, showing overlay'));
  await advance(page, 2_950);
  assert.equal(await learned.count(), 1);
  await advance(page, 50);
  assert.equal(await learned.count(), 0);
});

test('the window is shown for something to draw and hidden 200 ms after the last of it', async ({ open }) => {
  const page = await openOverlay(open);
  const counts = async () => [await count(page, 'show_overlay'), await count(page, 'hide_overlay')];
  // The empty page hides its window 200 ms after it started.
  await advance(page, 198);
  assert.deepEqual(await counts(), [0, 0]);
  await advance(page, 2);
  assert.deepEqual(await counts(), [0, 1]);

  await fire(page, 'overlay:recording-state', { state: 'recording', mode: 'hold' });
  await fire(page, 'overlay:recording-state', { state: 'recording', mode: 'toggle' });
  await fire(page, 'overlay:recording-state', { state: 'processing', mode: 'hold' });
  assert.deepEqual(await counts(), [2, 1], 'shown on entering recording and processing');
  // "done" neither shows nor hides: the window stays up, empty, until "hidden".
  await fire(page, 'overlay:recording-state', { state: 'done', mode: 'hold' });
  await advance(page, 1_000);
  assert.deepEqual(await counts(), [2, 1]);
  await fire(page, 'overlay:recording-state', { state: 'hidden', mode: 'hold' });
  await advance(page, 150);
  // A notice within the wait starts it again; the microphone notice alone shows nothing.
  await fire(page, 'overlay:mic-notification', { deviceName: 'USB Headset' });
  await advance(page, 2_500);
  assert.deepEqual(await counts(), [2, 1]);
  await advance(page, 200);
  assert.deepEqual(await counts(), [2, 2]);

  // Each change in the number of toasts shows the window again.
  await fire(page, 'overlay:toast', { type: 'info', message: 'One', duration: 1_000 });
  await fire(page, 'overlay:toast', { type: 'info', message: 'Two', duration: 60_000 });
  assert.deepEqual(await counts(), [4, 2]);
  await advance(page, 1_200);
  assert.equal(await toastCards(page).count(), 1);
  assert.deepEqual(await counts(), [5, 2]);
  await toastCards(page).getByTestId('toast-close').dispatchEvent('click');
  await advance(page, 150);
  await advance(page, 199);
  assert.deepEqual(await counts(), [5, 2]);
  await advance(page, 1);
  assert.deepEqual(await counts(), [5, 3]);
});

test('overlay:ready goes out at start and once more only when no theme came within 500 ms', async ({ open }) => {
  for (const themeAt of [null, 100, 499]) {
    const page = await openOverlay(open);
    const ready = () => emitted(page, 'overlay:ready');
    assert.deepEqual(await ready(), [{ timestamp: START + 1_000 }]);
    if (themeAt !== null) {
      await advance(page, themeAt - 1);
      await fire(page, 'theme-changed', { theme: 'dark' });
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    }
    await advance(page, 2_000);
    const sent = await ready();
    assert.deepEqual(sent.map((e) => e.timestamp), themeAt === null ? [START + 1_000, START + 1_500] : [START + 1_000], `theme at ${themeAt}`);
    await fire(page, 'theme-changed', { theme: 'light' });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
  }
});

test('the sounds a toast names follow the sound switch of the main window', async ({ openWindows }) => {
  const { main, overlay } = await openWindows(
    { main: '/e2e/harness.html', overlay: '/overlay.html' },
    { beforeLoad: (p) => p.addInitScript(() => localStorage.setItem('system_settings', '{"soundEffects":false}')) },
  );
  await eventually(() => overlay.evaluate(() => window.__fakeBridge.listenerCount('overlay:toast') === 1), 'the toast listener');
  const sent = (page) => page.evaluate(() => window.__fakeBridge.fireHere('overlay:toast', {
    type: 'info', messageKey: 'toast.recordingTooShort', descriptionKey: 'toast.holdOrDoubleTap', duration: 3000, sound: 'error',
  }));
  await sent(overlay);
  await eventually(() => overlay.consoleLines.includes('log: [RECORDING-DEBUG] [Audio] Sound error skipped - audio disabled (call #1)'), 'the skipped sound');
  // The main window's settings switch the sounds on again: the storage event reaches the overlay.
  await main.evaluate(() => localStorage.setItem('system_settings', '{"soundEffects":true}'));
  await eventually(() => overlay.consoleLines.includes('log: [Audio] Audio feedback enabled'), 'the switch followed');
  await sent(overlay);
  await eventually(() => overlay.consoleLines.some((line) => line.startsWith('log: [RECORDING-DEBUG] [Audio] playSound called: type=error, call #2')), 'the played sound');
  await main.evaluate(() => localStorage.setItem('system_settings', '{"soundEffects":false}'));
  await eventually(() => overlay.consoleLines.filter((l) => l === 'log: [Audio] Audio feedback disabled').length === 2, 'switched off again');
  await sent(overlay);
  await eventually(() => overlay.consoleLines.includes('log: [RECORDING-DEBUG] [Audio] Sound error skipped - audio disabled (call #3)'), 'skipped again');
});
