// The help page: fixed texts, the configured recording hotkey read once, and the mail link.
import assert from 'node:assert/strict';
import { calls, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const keyCaps = (page) => page.locator('[data-page="HelpPage"] [data-slot="key-cap"]').allTextContents();

for (const { name, settings, language, toggle, title, openSettings } of [
  { name: 'the default hotkey in English', settings: undefined, language: 'en', toggle: 'Insert', title: 'Help & Support', openSettings: 'Open Settings' },
  {
    name: 'a configured hotkey in German',
    settings: { app_settings: JSON.stringify({ hotkey: { hotkey: 'Control+Shift+K' } }) },
    language: 'de',
    toggle: 'Ctrl+Shift+K',
    title: 'Hilfe & Support',
    openSettings: 'Einstellungen öffnen',
  },
]) {
  test(`the help page shows ${name}; the caps and the address stay as written`, async ({ open, standin }) => {
    const { bridge } = await signedIn(standin, { settings });
    const page = await open('/help', { bridge, beforeLoad: (p) => p.addInitScript((l) => localStorage.setItem('ui_language', l), language) });
    await page.getByRole('heading', { name: title }).waitFor();
    await page.waitForFunction((want) => document.querySelector('[data-slot="key-cap"]')?.textContent === want, toggle);
    // Nothing is bound to opening the settings: its row has no cap.
    assert.deepEqual(await keyCaps(page), [toggle, 'Escape']);
    await page.getByText(openSettings).waitFor();
    const link = page.locator('a[href^="mailto:"]');
    assert.equal(await link.getAttribute('href'), 'mailto:support@voxlane.app');
    assert.equal(await link.textContent(), 'support@voxlane.app');
    const reads = (await calls(page)).filter((c) => c.cmd === 'db_get_setting' && c.args.key === 'app_settings');
    assert.ok(reads.length >= 1);
  });
}
