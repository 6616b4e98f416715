// The style page against the fake bridge's settings table: what it shows from what is stored, what a
// choice writes, and what a failed write leaves on screen.
import assert from 'node:assert/strict';
import { calls, eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const STYLE_KEYS = ['style_personal', 'style_work', 'style_email', 'style_code', 'style_other'];

const settingsOf = (page) => page.evaluate(() => window.__fakeBridge.settings());
const styleSettings = async (page) =>
  Object.fromEntries(Object.entries(await settingsOf(page)).filter(([key]) => key.startsWith('style_')));
const styleWrites = async (page) =>
  (await calls(page)).filter((c) => c.cmd === 'db_set_setting' && c.args.key.startsWith('style_')).map((c) => c.args);
const loaded = (page) => page.locator('[data-page="StylePage"]:not([data-loading])').waitFor({ timeout: 15000 });
const tab = (page, name) => page.getByRole('tab', { name, exact: true });
const selected = (page) => page.locator('button[data-style][aria-pressed="true"]').evaluateAll((cards) => cards.map((c) => c.dataset.style));
const card = (page, style) => page.locator(`button[data-style="${style}"]`);

async function openStyle(open, standin, { settings, language, responses } = {}) {
  const { bridge } = await signedIn(standin, { settings, responses });
  const page = await open('/style', {
    bridge,
    beforeLoad: language ? (p) => p.addInitScript((lang) => localStorage.setItem('ui_language', lang), language) : undefined,
  });
  return page;
}

// [tab, stored setting or none, the card shown selected]
const SHOWN = [
  ['Personal messages', undefined, 'casual'],
  ['Work messages', 'very_casual', 'very_casual'],
  ['Email', 'loud', 'formal'],
  ['Code', '', 'casual'],
  ['Other', 'excited', 'excited'],
];

test('each tab shows its stored style, the default where nothing valid is stored, and writes nothing', async ({ open, standin }) => {
  const settings = { style_work: 'very_casual', style_email: 'loud', style_code: '', style_other: 'excited' };
  for (const stored of [{}, settings]) {
    const page = await openStyle(open, standin, { settings: stored });
    await loaded(page);
    for (const [name, value, shown] of SHOWN) {
      await tab(page, name).click();
      const expected = Object.keys(stored).length ? shown : { 'Work messages': 'formal', Email: 'formal', Other: 'formal' }[name] ?? 'casual';
      assert.deepEqual(await selected(page), [expected], `${name} with ${JSON.stringify(value)}`);
      assert.equal(await page.locator('button[data-style]').count(), 4);
    }
    assert.deepEqual(await styleWrites(page), []);
    // The unknown text stays stored until a style is picked for its category.
    assert.deepEqual(await styleSettings(page), stored);
  }
});

test('a choice writes the bare style text under its own key only and is shown after a reload', async ({ open, standin }) => {
  const page = await openStyle(open, standin, { settings: { style_work: 'casual' } });
  await loaded(page);
  await tab(page, 'Email').click();
  await page.getByText('This style applies in all major email apps').waitFor();
  const before = (await calls(page)).length;
  await card(page, 'excited').click();
  assert.deepEqual(await selected(page), ['excited']);
  await eventually(async () => (await styleSettings(page)).style_email === 'excited', 'the stored choice');
  assert.deepEqual(await styleWrites(page), [{ key: 'style_email', value: 'excited' }]);
  assert.deepEqual(await styleSettings(page), { style_work: 'casual', style_email: 'excited' });
  // No event and no native command beyond the settings table.
  const native = (await calls(page)).slice(before).filter((c) => /style/.test(c.cmd));
  assert.deepEqual(native, []);
  assert.equal((await page.evaluate(() => window.__fakeBridge.emitted)).filter((e) => /style/.test(e.event)).length, 0);

  await page.reload();
  await loaded(page);
  await tab(page, 'Email').click();
  assert.deepEqual(await selected(page), ['excited']);
});

test('a failed write puts the card back to the stored choice and says so; the next good write clears it', async ({ open, standin }) => {
  const page = await openStyle(open, standin, { settings: { style_code: 'formal' } });
  await loaded(page);
  await tab(page, 'Code').click();
  const message = page.getByText('Could not save the style. Please try again.');
  await card(page, 'casual').click();
  await eventually(async () => (await styleSettings(page)).style_code === 'casual', 'the first write');

  await page.evaluate(() => window.__fakeBridge.script('db_set_setting', { error: 'Failed to acquire database lock: busy', held: true }));
  await card(page, 'excited').click();
  assert.deepEqual(await selected(page), ['excited']);
  await eventually(() => page.evaluate(() => window.__fakeBridge.release('db_set_setting')), 'the write on its way');
  await message.waitFor();
  assert.deepEqual(await selected(page), ['casual']);
  assert.equal((await styleSettings(page)).style_code, 'casual');

  await page.evaluate(() => window.__fakeBridge.script('db_set_setting', undefined));
  await card(page, 'very_casual').click();
  assert.equal(await message.count(), 0);
  await eventually(async () => (await styleSettings(page)).style_code === 'very_casual', 'the later write');
  assert.deepEqual(await selected(page), ['very_casual']);
});

test('a failed read leaves every tab at its default; a tab switch while reading shows no cards yet', async ({ open, standin }) => {
  const failing = await openStyle(open, standin, {
    settings: { style_personal: 'excited' },
    responses: { db_get_setting: [{ value: 'excited', delayMs: 50 }, { error: 'Failed to acquire database lock: busy' }] },
  });
  await loaded(failing);
  assert.deepEqual(await selected(failing), ['casual']);

  // The reads wait until the test lets them answer, however slow the machine.
  const slow = await openStyle(open, standin, { responses: { db_get_setting: { value: 'very_casual', held: true } } });
  await slow.locator('[data-page="StylePage"][data-loading]').waitFor({ timeout: 15000 });
  await tab(slow, 'Work messages').click();
  await slow.getByText('This style applies in workplace messengers').waitFor();
  assert.equal(await slow.locator('button[data-style]').count(), 0);
  assert.deepEqual(
    await slow.locator('[data-slot="style-info"] img').evaluateAll((imgs) => imgs.map((img) => img.alt)),
    ['Slack', 'Teams', 'Discord'],
  );
  await slow.evaluate(() => window.__fakeBridge.script('db_get_setting', { value: 'very_casual' }));
  await eventually(() => slow.evaluate(() => window.__fakeBridge.release('db_get_setting')), 'the reads on their way');
  await loaded(slow);
  assert.deepEqual(await selected(slow), ['very_casual']);
});

test('the previews follow the tab, and the very casual title is lower case in every language', async ({ open, standin }) => {
  const page = await openStyle(open, standin, { language: 'de' });
  await loaded(page);
  const title = card(page, 'very_casual').locator('[data-slot="style-title"]');
  assert.equal(await title.evaluate((el) => getComputedStyle(el).textTransform), 'lowercase');
  await tab(page, 'E-Mail').click();
  const preview = card(page, 'very_casual').locator('[data-slot="preview"]');
  await preview.getByText('An: Alex Doe').waitFor();
  assert.deepEqual(await preview.locator('p').allTextContents(), [
    'hallo alex,',
    'es war schön heute mit dir zu sprechen. freue mich auf unser nächstes gespräch.',
    'viele grüße,',
    'mary',
  ]);
  await tab(page, 'Arbeitsnachrichten').click();
  assert.deepEqual(await card(page, 'formal').locator('[data-slot="preview"] span').allTextContents(), ['J', 'John Doe', '9:45 Uhr']);
});
