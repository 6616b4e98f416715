// The main window's web interface frame on the real program: what the page renders and sees, the
// theme through the real local settings to the overlay window, and what a reload keeps or clears.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-web-'));
let s;
const { waitFor } = pageWaits(() => s);

const pageShown = (name) =>
  waitFor(() => s.execute((n) => document.querySelector(`[data-page="${n}"]`) !== null, name), `the ${name} stub`);
// Nobody is signed in here: the gates show the sign-in page for every application address.
const signInShown = () =>
  waitFor(() => s.execute(() => location.pathname === '/auth/get-started'
    && document.querySelector('input[placeholder="Enter your email"]') !== null), 'the sign-in page');
const hasDark = () => s.execute(() => document.documentElement.classList.contains('dark'));
const setTheme = (theme) =>
  s.browser.executeAsync((choice, done) => {
    const poll = () => {
      const hook = window.__voxlaneAutomation?.setTheme;
      if (hook) {
        hook(choice);
        done(true);
      } else setTimeout(poll, 25);
    };
    poll();
  }, theme);
const storedTheme = async () => {
  const text = await s.call('db_get_setting', { key: 'app_settings' });
  return text === null ? null : JSON.parse(text).ui?.theme;
};

export async function before() {
  s = await startSession({ program: process.env.VOXLANE_BIN, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
  await s.switchTo('main');
}

export async function after() {
  await s?.close();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('the main window renders the frame and a signed-out start settles on the sign-in page', async () => {
  await signInShown();
  assertEqual(await s.browser.getUrl(), 'app://localhost/auth/get-started');
  assertEqual(await s.execute(() => [document.documentElement.lang, document.documentElement.dir]), ['en', 'ltr']);
});

test('the page sees a Linux platform that names neither mac nor win', async () => {
  const seen = await s.execute(() => ({ agent: navigator.userAgent, platform: navigator.platform }));
  for (const text of [seen.agent, seen.platform]) {
    const lower = text.toLowerCase();
    assert(!lower.includes('mac') && !lower.includes('win'), `unexpected platform text: ${text}`);
  }
  assert(seen.agent.includes('X11; Linux x86_64'), seen.agent);
});

test('setTheme lands in local_settings, holds after a reload and reaches the overlay', async () => {
  await s.switchTo('overlay');
  assertEqual(await s.record('theme-changed'), true);
  await s.switchTo('main');

  await setTheme('dark');
  await waitFor(async () => (await storedTheme()) === 'dark', 'the stored dark theme');
  assert(await hasDark(), 'the main page is dark at once');
  await s.switchTo('overlay');
  const events = await s.waitForEvents('theme-changed', 1);
  assertEqual(events.at(-1), { theme: 'dark' });
  await s.switchTo('main');

  await s.navigate();
  await signInShown();
  await waitFor(hasDark, 'the dark class after the reload');

  // And back, so the stored choice decides rather than the desktop's own scheme.
  await setTheme('light');
  await waitFor(async () => (await storedTheme()) === 'light', 'the stored light theme');
  await s.navigate();
  await signInShown();
  await waitFor(async () => !(await hasDark()), 'no dark class after the second reload');
});

test('a style forced before a reload is cleared by the next start', async () => {
  await s.call('set_style_override', { style: 'formal' });
  assertEqual(await s.call('get_style_override'), 'formal');
  await s.navigate();
  await waitFor(async () => (await s.call('get_style_override')) === null, 'the cleared style override');
});

test('a reload on a path outside the gates stays there', async () => {
  await s.navigate('app://localhost/onboarding/success');
  await pageShown('OnboardingSuccessPage');
  await s.navigate();
  await pageShown('OnboardingSuccessPage');
  assertEqual(await s.browser.getUrl(), 'app://localhost/onboarding/success');
});
