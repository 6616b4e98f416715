// The dictionary page against the stand-in's "/api/dictionary" and the fake bridge: the list and its
// rows, the entry dialog, delete and undo, tabs with the team, banner, errors and overlapping loads.
import assert from 'node:assert/strict';
import { eventually, pathOf, test } from './helpers.mjs';
import { personalSession, requests, rowTexts, shown } from './personalLists.mjs';

const rows = (page) => rowTexts(page, 'dictionary-entry');
const dialog = (page) => page.getByRole('dialog');
const menuOf = (page, text) => page.locator('[data-slot="dictionary-entry"]', { hasText: text }).getByRole('button');
const word = (w, replacement = null) => ({ word: w, replacement, category: 'custom', share_with_team: false });

test('dictionary: rows as given, outside texts as text; add, 409, edit, delete and undo through the service', async ({ open, standin }) => {
  const { bridge, api } = await personalSession(standin);
  await api('POST', '/api/dictionary', word('<b>Acme</b>'));
  await api('POST', '/api/dictionary', word('Sarah', 'sara'));
  await api('POST', '/api/dictionary/learn', { original_word: 'cubernetes', corrected_word: 'kubernetes', confidence: 0.92 });
  const page = await open('/dictionary', { bridge });
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await rows(page)).length === 3, 'three rows');
  assert.deepEqual(await rows(page), ['<b>Acme</b> | Custom', 'sara → Sarah | Custom', 'cubernetes → kubernetes | Custom']);
  assert.equal(await page.locator('b').count(), 0);
  assert.equal(await page.locator('[data-slot="auto-learned"]').count(), 1);

  // A new correction rule: the save waits for both texts; Escape and the backdrop keep the dialog.
  await page.getByRole('button', { name: 'Add new', exact: true }).click();
  await dialog(page).getByRole('heading', { name: 'Add to vocabulary' }).waitFor();
  const save = dialog(page).getByRole('button', { name: 'Add word' });
  assert.equal(await save.isDisabled(), true);
  await page.getByPlaceholder('Add a new word').fill('   ');
  assert.equal(await save.isDisabled(), true);
  await page.getByPlaceholder('Add a new word').fill('vox lane');
  assert.equal(await save.isDisabled(), false);
  await dialog(page).getByRole('switch', { name: 'Correct a misspelling' }).click();
  assert.equal(await page.getByPlaceholder('Misspelling').inputValue(), 'vox lane');
  assert.equal(await page.getByPlaceholder('Correct spelling').inputValue(), '');
  assert.equal(await save.isDisabled(), true);
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  await dialog(page).waitFor();
  await page.getByPlaceholder('Correct spelling').fill('Voxlane ');
  await save.click();
  await dialog(page).waitFor({ state: 'detached' });
  await eventually(async () => (await rows(page)).includes('vox lane → Voxlane | Custom'), 'the new rule');
  assert.deepEqual((await requests(standin, 'POST', '/api/dictionary')).at(-1), ['', { word: 'Voxlane ', replacement: 'vox lane', category: 'custom', share_with_team: false }, undefined]);

  // The same plain word again: the service's 409 is the duplicate text and the dialog stays.
  await page.getByRole('button', { name: 'Add new', exact: true }).click();
  await page.getByPlaceholder('Add a new word').fill('<b>Acme</b>');
  await dialog(page).getByRole('button', { name: 'Add word' }).click();
  await dialog(page).getByText('This exact entry already exists in your dictionary.').waitFor();
  assert.equal(await page.getByPlaceholder('Add a new word').inputValue(), '<b>Acme</b>');
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await dialog(page).waitFor({ state: 'detached' });

  // Editing a rule opens in correction mode with both forms; the update carries no team.
  await menuOf(page, 'sara → Sarah').click();
  await page.getByRole('menuitem', { name: 'Edit' }).click();
  await dialog(page).getByRole('heading', { name: 'Edit word' }).waitFor();
  assert.equal(await dialog(page).getByRole('switch', { name: 'Correct a misspelling' }).getAttribute('aria-checked'), 'true');
  assert.equal(await dialog(page).getByRole('switch', { name: 'Share with team' }).count(), 0);
  assert.deepEqual([await page.getByPlaceholder('Misspelling').inputValue(), await page.getByPlaceholder('Correct spelling').inputValue()], ['sara', 'Sarah']);
  await page.getByPlaceholder('Correct spelling').fill('Sara');
  await dialog(page).getByRole('button', { name: 'Save' }).click();
  await eventually(async () => (await rows(page)).includes('sara → Sara | Custom'), 'the edited rule');
  const [put] = (await standin.log()).filter((e) => e.kind === 'request' && e.method === 'PUT');
  assert.deepEqual([JSON.parse(put.body), put.headers['x-team-id']], [{ word: 'Sara', replacement: 'sara', category: 'custom' }, undefined]);

  // A learned word offers undo, at once; another entry asks before deleting, and a failed delete keeps asking.
  await menuOf(page, 'cubernetes').click();
  assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['Edit', 'Undo learned word']);
  await page.getByRole('menuitem', { name: 'Undo learned word' }).click();
  await eventually(async () => !(await rows(page)).some((r) => r.includes('cubernetes')), 'the undone word gone');
  await menuOf(page, 'Acme').click();
  await page.getByRole('menuitem', { name: 'Delete' }).click();
  const confirm = page.getByRole('alertdialog');
  await confirm.getByText('This entry will be permanently removed from your dictionary.').waitFor();
  await standin.setScenario({ 'DELETE /api/dictionary/:id': { attempts: [{ status: 500, body: { detail: 'down' } }] } });
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await eventually(async () => (await standin.log()).some((e) => e.kind === 'response' && e.status === 500), 'the failed delete');
  await confirm.getByRole('heading', { name: 'Delete dictionary entry?' }).waitFor();
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await confirm.waitFor({ state: 'detached' });
  await eventually(async () => (await rows(page)).length === 2, 'two rows left');
  assert.deepEqual(await rows(page), ['sara → Sara | Custom', 'vox lane → Voxlane | Custom']);
});

test('dictionary: category, usage and tooltips; a failed load keeps the rows; the learned-word event reloads', async ({ open, standin }) => {
  const { bridge } = await personalSession(standin);
  const entries = [
    { id: 'e1', word: 'TechStart Inc', replacement: 'techstart', category: 'company names', source: 'manual', usage_count: 3 },
    { id: 'e2', word: 'Zoë', replacement: null, category: 'custom', source: 'auto_learned', usage_count: 0 },
  ];
  const listing = (behaviour) => standin.setScenario({ 'GET /api/dictionary': { default: behaviour } });
  await listing({ status: 200, body: { entries, total: 2 } });
  const page = await open('/dictionary', { bridge });
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await rows(page)).length === 2, 'the rows');
  assert.deepEqual(await rows(page), ['techstart → TechStart Inc | Company names • Used 3 times', 'Zoë | Custom']);

  await listing({ status: 502, body: 'Bad Gateway' });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await page.getByRole('alert').filter({ hasText: 'Failed to load dictionary entries' }).waitFor();
  assert.equal((await rows(page)).length, 2);

  await listing({ status: 200, body: { entries: entries.slice(1), total: 1 } });
  await page.evaluate(() => window.__fakeBridge.fire('dictionary:word-learned', { original: 'zoe', corrected: 'Zoë' }));
  await eventually(async () => (await rows(page)).length === 1, 'the reloaded list');
  assert.equal(await page.getByText('Failed to load dictionary entries').count(), 0);

  await page.getByRole('button', { name: 'Add new', exact: true }).click();
  const tooltip = dialog(page).getByRole('tooltip').filter({ hasText: 'To share vocabulary with your team' });
  assert.equal(await tooltip.isVisible(), false);
  await dialog(page).locator('[data-slot="help-icon"]').nth(1).hover();
  await tooltip.waitFor({ state: 'visible' });
  const share = dialog(page).getByRole('switch', { name: 'Share with team' });
  assert.equal(await share.isDisabled(), true);
  await share.click({ force: true });
  assert.equal(await share.getAttribute('aria-checked'), 'false');
  await dialog(page).getByRole('button', { name: 'Close' }).click();
  await dialog(page).waitFor({ state: 'detached' });
});

test('dictionary: tabs and search reach the service, a slow earlier load is dropped, the shared tab without a team', async ({ open, standin }) => {
  const { bridge, api } = await personalSession(standin);
  await api('POST', '/api/dictionary', word('Alpha'));
  await api('POST', '/api/dictionary', word('Beta'));
  const page = await open('/dictionary', { bridge });
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await rows(page)).length === 2, 'both rows');
  await standin.setScenario({ 'GET /api/dictionary': { attempts: [{ delayMs: 1500 }, {}] } });
  await page.getByRole('button', { name: 'Search' }).click();
  // "a" (both rows) waits 1.5 s, "al" answers at once; the late answer must not replace the later one.
  const lateAnswer = page.waitForResponse((response) => response.url().includes('search=a&'), { timeout: 15000 });
  await page.getByPlaceholder('Search dictionary...').pressSequentially('al');
  await eventually(async () => (await rows(page)).length === 1, 'the filtered list');
  await (await lateAnswer).finished();
  // Whatever the late answer would render comes within a frame of its arrival.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
  assert.deepEqual(await rows(page), ['Alpha | Custom']);
  // Hiding the field keeps the filter.
  await page.getByRole('button', { name: 'Search' }).click();
  assert.equal(await page.getByPlaceholder('Search dictionary...').count(), 0);
  await page.getByRole('tab', { name: 'Personal' }).click();
  const queries = async () => (await requests(standin, 'GET', '/api/dictionary')).map(([query]) => query);
  await eventually(async () => (await queries()).at(-1) === 'tab=personal&search=al&limit=100', 'the tab load');
  assert.deepEqual((await queries()).slice(-4), [
    'tab=all&limit=100', 'tab=all&search=a&limit=100', 'tab=all&search=al&limit=100', 'tab=personal&search=al&limit=100',
  ]);
  // The stand-in logs the request before it answers: the tab's list renders after that.
  await eventually(async () => JSON.stringify(await rows(page)) === JSON.stringify(['Alpha | Custom']), "the tab's list");

  await page.getByRole('tab', { name: 'Shared with team' }).click();
  await page.getByText("The words your team shouldn't have to repeat.").waitFor();
  assert.equal(await page.getByText('No words yet').count(), 0);
  await page.getByRole('button', { name: 'Invite your team' }).click();
  await eventually(async () => pathOf(page) === '/teams/create', 'the team creation');
});

test('dictionary in a team: X-Team-ID on list and create whatever the switch, shared tab, banner stays dismissed', async ({ open, standin }) => {
  const { bridge } = await personalSession(standin, { team: true });
  const page = await open('/dictionary', { bridge });
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await requests(standin, 'GET', '/api/dictionary')).some(([, , team]) => team === 'crew'), 'a list of the team');
  await page.getByText('No words yet').waitFor();
  const banner = page.locator('[data-slot="info-banner"]');
  assert.deepEqual(await banner.locator('li').allInnerTexts(), ['kubernetes\nKubernetes', 'sara\nSarah', 'techstart\nTechStart Inc']);
  await banner.getByRole('button', { name: 'Add new word' }).click();
  const share = dialog(page).getByRole('switch', { name: 'Share with team' });
  assert.equal(await share.isDisabled(), false);
  await page.getByPlaceholder('Add a new word').fill('Crewmate');
  await dialog(page).getByRole('button', { name: 'Add word' }).click();
  await dialog(page).waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Add your first word' }).waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Add new', exact: true }).click();
  await dialog(page).getByRole('switch', { name: 'Share with team' }).click();
  assert.equal(await dialog(page).getByRole('switch', { name: 'Share with team' }).getAttribute('aria-checked'), 'true');
  await page.getByPlaceholder('Add a new word').fill('Teamword');
  await dialog(page).getByRole('button', { name: 'Add word' }).click();
  await dialog(page).waitFor({ state: 'detached' });
  assert.deepEqual(await requests(standin, 'POST', '/api/dictionary'), [
    ['', word('Crewmate'), 'crew'],
    ['', { ...word('Teamword'), share_with_team: true }, 'crew'],
  ]);
  await page.getByRole('tab', { name: 'Shared with team' }).click();
  await eventually(async () => JSON.stringify(await rows(page)) === JSON.stringify(['Teamword | Custom']), 'the shared word');
  await page.getByRole('tab', { name: 'Personal' }).click();
  await eventually(async () => JSON.stringify(await rows(page)) === JSON.stringify(['Crewmate | Custom']), 'the personal word');

  await banner.getByRole('button', { name: 'Close' }).click();
  await banner.waitFor({ state: 'detached' });
  await page.reload();
  await shown(page, 'DictionaryPage');
  await eventually(async () => (await rows(page)).length > 0, 'the rows again');
  assert.equal(await banner.count(), 0);
  await standin.setScenario({ 'GET /api/dictionary': { default: { status: 200, body: { entries: [], total: 0 } } } });
  await page.getByRole('tab', { name: 'Shared with team' }).click();
  await page.getByRole('button', { name: 'Invite your team' }).click();
  await eventually(async () => pathOf(page) === '/settings/team', 'the team settings');
});
