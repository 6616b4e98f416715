// A newcomer's road on the real program's pages, acting as a person does: sign up with the code the
// local service prints, then the onboarding to its end. `session()` gives the current session (a test
// may start the program again); its window is the main one.

import { pageWaits } from './page_waits.mjs';

export function newcomerRoad(session) {
  const { waitFor, pathIs, type } = pageWaits(session);
  // Clicks the button with exactly this text once it is shown and enabled. A page that renders the
  // button again between its look-up and the click leaves a stale element: it is looked up again.
  const press = (text) =>
    waitFor(async () => {
      try {
        const button = await session().browser.$(`button=${text}`);
        if (!(await button.isDisplayed()) || !(await button.isEnabled())) return false;
        await button.click();
        return true;
      } catch (e) {
        if (/stale element/i.test(String(e))) return false;
        throw e;
      }
    }, `the button "${text}" to click`);

  // From "Get started" to the onboarding's first page. printedLines() gives the lines the service
  // has printed so far; the code is read from its "Verification code for EMAIL: NNNNNN" line.
  async function signUp({ email, name, password, printedLines }) {
    await pathIs('/auth/get-started');
    await type('input[placeholder="Enter your email"]', email);
    await press('Continue with Email');
    await pathIs('/auth/register');
    await type('input[placeholder="Your name"]', name);
    await type('input[placeholder="Create a strong password"]', password);
    await press('Create Account');
    await pathIs('/auth/verify-email');
    const prefix = `Verification code for ${email}: `;
    const line = await waitFor(() => printedLines().find((l) => l.startsWith(prefix)), 'the code in the service output');
    const code = line.match(/: (\d{6})$/)[1];
    // One key press per box: within one action chain WebKitWebDriver drops the second of two equal
    // keys in a row.
    for (const [index, digit] of [...code].entries()) await type(`input[aria-label="Digit ${index + 1}"]`, digit);
    await pathIs('/onboarding/theme');
    await waitFor(async () => (await session().call('auth_is_authenticated')) === true, 'the native token');
  }

  // From the onboarding's first page to the home page, the practice dictation skipped.
  async function onboard() {
    await press('Continue');
    await pathIs('/onboarding/survey');
    for (const answer of ['Friend', 'Developer', 'Taking notes']) {
      await press(answer);
      await press('Continue');
    }
    await pathIs('/onboarding/privacy');
    await press('Continue');
    await pathIs('/onboarding/permissions');
    // The page renders each permission's row again when its check answers, so a button found a moment
    // ago may be gone: every enabled Allow is clicked until none is left.
    await waitFor(async () => {
      let left = 0;
      for (const allow of await session().browser.$$('button=Allow')) {
        try {
          if (!(await allow.isEnabled())) continue;
          left += 1;
          await allow.click();
        } catch {
          left += 1;
        }
      }
      return left === 0;
    }, 'every permission allowed');
    await press('Continue');
    await pathIs('/onboarding/setup');
    await press('Yes, continue');
    await press('Yes');
    await press('Continue');
    await pathIs('/onboarding/learn');
    await press('Skip');
    await pathIs('/onboarding/success');
    await press('Start using Voxlane');
    await pathIs('/');
  }

  return { press, signUp, onboard };
}
