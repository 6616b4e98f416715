// The dictation languages page against the fake bridge: the first opening, the stored records on
// each change, the search and the lists.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { eventually, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const stored = (page) =>
  page.evaluate(() => ({
    languages: localStorage.getItem('dictation_languages'),
    autoDetect: localStorage.getItem('dictation_auto_detect'),
  }));
const chosenNames = (page) =>
  page.locator('[data-section="selected"] li [class*="font-medium"]').allTextContents();
const listed = (page) => page.locator('[data-list="all"] li').evaluateAll((rows) => rows.map((row) => row.dataset.language));

async function openLanguages(open, standin, seed) {
  const { bridge } = await signedIn(standin);
  const page = await open('/settings/languages', {
    bridge,
    beforeLoad: seed ? (p) => p.addInitScript((values) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, seed) : undefined,
  });
  await page.getByRole('heading', { name: 'Dictation Languages' }).waitFor({ timeout: 15000 });
  return page;
}

test('the first opening chooses English with auto-detect on and writes nothing; removing it stores []', async ({ open, standin }) => {
  const page = await openLanguages(open, standin);
  assert.deepEqual(await chosenNames(page), ['English']);
  assert.equal(await page.getByRole('switch', { name: 'Auto-detect language' }).getAttribute('aria-checked'), 'true');
  assert.ok(await page.getByText('Selected Languages (1)').isVisible());
  assert.deepEqual(await stored(page), { languages: null, autoDetect: null });
  // The popular list leaves out what is chosen; the button counts every other language.
  assert.equal(await page.locator('[data-list="popular"] li').count(), 11);
  assert.ok(await page.getByRole('button', { name: 'All Languages (57)' }).isVisible());

  await page.getByRole('button', { name: 'Remove English' }).click();
  await page.getByText('No languages selected').waitFor();
  assert.deepEqual(await stored(page), { languages: '[]', autoDetect: 'true' });
  await page.getByRole('switch', { name: 'Auto-detect language' }).click();
  await eventually(async () => (await stored(page)).autoDetect === 'false', 'the switch stored');
  assert.equal((await stored(page)).languages, '[]');
  assert.deepEqual(page.consoleLines.filter((line) => line.startsWith('pageerror')), []);
});

test('search finds by name, native name and code; an added language leaves the results and ends the chosen list', async ({ open, standin }) => {
  const page = await openLanguages(open, standin, { dictation_languages: '["de","en"]', dictation_auto_detect: 'false' });
  assert.deepEqual(await chosenNames(page), ['German', 'English']);
  const search = page.getByPlaceholder('Search languages...');

  await search.fill('bahasa');
  assert.deepEqual(await listed(page), ['id', 'ms']);
  assert.equal(await page.locator('[data-list="popular"]').count(), 0);
  await page.getByRole('button', { name: 'Add Malay' }).click();
  assert.deepEqual(await listed(page), ['id']);
  assert.deepEqual(await chosenNames(page), ['German', 'English', 'Malay']);
  assert.deepEqual(await stored(page), { languages: '["de","en","ms"]', autoDetect: 'false' });

  await search.fill('IN');
  assert.deepEqual(await listed(page), ['zh', 'cs', 'fi', 'el', 'hi', 'id', 'sk', 'uk', 'sl', 'si']);
  await search.fill('Deutsch');
  await page.getByText('No languages match your search').waitFor();
  assert.deepEqual(await listed(page), []);
});

test('expanded with every language chosen: the list says so and the button still counts 57', async ({ open, standin }) => {
  const table = readFileSync(new URL('../lib/dictationLanguages.ts', import.meta.url), 'utf8');
  const codes = [...table.matchAll(/code: '([a-z]{2})'/g)].map((match) => match[1]);
  assert.equal(codes.length, 69);
  const page = await openLanguages(open, standin, { dictation_languages: JSON.stringify(codes) });
  assert.ok(await page.getByText('Selected Languages (69)').isVisible());
  assert.equal(await page.locator('[data-list="popular"] li').count(), 0);
  await page.getByRole('button', { name: 'All Languages (57)' }).click();
  await page.getByText('All languages are selected').waitFor();
  assert.deepEqual(await listed(page), []);
});

for (const [what, value] of [
  ['not JSON', '{oops'],
  ['an object', '{"en":true}'],
  ['a list with a number', '["en",1]'],
]) {
  test(`stored languages that are ${what} read as the default`, async ({ open, standin }) => {
    const page = await openLanguages(open, standin, { dictation_languages: value, dictation_auto_detect: '"yes"' });
    assert.deepEqual(await chosenNames(page), ['English']);
    assert.equal(await page.getByRole('switch', { name: 'Auto-detect language' }).getAttribute('aria-checked'), 'true');
    assert.deepEqual(page.consoleLines.filter((line) => line.startsWith('pageerror')), []);
  });
}
