// The snippets page against the stand-in's "/api/snippets" and the fake bridge: rows, the snippet
// dialog with its checks and error texts, edit and delete, the team header rules, banner, tabs.
import assert from 'node:assert/strict';
import { eventually, pathOf, test } from './helpers.mjs';
import { personalSession, requests, rowTexts, shown } from './personalLists.mjs';

const rows = (page) => rowTexts(page, 'snippet');
const dialog = (page) => page.getByRole('dialog');
const FIFTY = 'x'.repeat(50);

test('snippets: rows with the cut expansion, add with its checks, 409 and 500 texts, edit, delete', async ({ open, standin }) => {
  const { bridge, api } = await personalSession(standin);
  await api('POST', '/api/snippets', { trigger: '<i>sig</i>', expansion: FIFTY, share_with_team: false });
  await api('POST', '/api/snippets', { trigger: 'long', expansion: `${FIFTY}y`, share_with_team: false });
  const page = await open('/snippets', { bridge });
  await shown(page, 'SnippetsPage');
  await eventually(async () => (await rows(page)).length === 2, 'two rows');
  assert.deepEqual(await rows(page), [`"<i>sig</i>"${FIFTY} | `, `"long"${FIFTY}... | `]);
  assert.equal(await page.locator('i').count(), 0);

  await page.getByRole('button', { name: 'Add new', exact: true }).click();
  await dialog(page).getByRole('heading', { name: 'Add Snippet' }).waitFor();
  await dialog(page).getByText('{clipboard} - Clipboard content').waitFor();
  await dialog(page).getByText('Short triggers (1-4 chars) require an exact spoken match').waitFor();
  const save = dialog(page).getByRole('button', { name: 'Add snippet' });
  const trigger = page.getByPlaceholder("What you'll say to activate this — doesn't need to be exact");
  const expansion = page.getByPlaceholder('The text that will be inserted');
  await trigger.fill('  ');
  await expansion.fill('Kind regards');
  assert.equal(await save.isDisabled(), true);
  await trigger.fill(' My Sig ');
  assert.equal(await save.isDisabled(), false);
  await page.keyboard.press('Escape');
  await dialog(page).waitFor();
  assert.equal(await dialog(page).getByRole('switch', { name: 'Share with team' }).isDisabled(), true);

  await standin.setScenario({ 'POST /api/snippets': { attempts: [{ status: 500, body: { detail: 'down' } }] } });
  await save.click();
  await dialog(page).getByRole('alert').filter({ hasText: 'Failed to save snippet' }).waitFor();
  await standin.setScenario({});
  await trigger.fill(' <I>SIG</I> ');
  await save.click();
  await dialog(page).getByRole('alert').filter({ hasText: 'A snippet with this trigger already exists' }).waitFor();
  await trigger.fill(' My Sig ');
  await save.click();
  await dialog(page).waitFor({ state: 'detached' });
  await eventually(async () => (await rows(page)).length === 3, 'the new row');
  assert.deepEqual((await requests(standin, 'POST', '/api/snippets')).at(-1), ['', { trigger: ' My Sig ', expansion: 'Kind regards', share_with_team: false }, undefined]);

  await page.locator('[data-slot="snippet"]', { hasText: 'long' }).getByRole('button', { name: 'Edit', exact: true }).click();
  await dialog(page).getByRole('heading', { name: 'Edit Snippet' }).waitFor();
  assert.equal(await expansion.inputValue(), `${FIFTY}y`);
  assert.equal(await dialog(page).getByRole('switch').count(), 0);
  await expansion.fill('Short now');
  await dialog(page).getByRole('button', { name: 'Save' }).click();
  await eventually(async () => (await rows(page)).includes('"long"Short now | '), 'the edited row');

  await page.locator('[data-slot="snippet"]', { hasText: 'sig</i>' }).getByRole('button', { name: 'Delete', exact: true }).click();
  const confirm = page.getByRole('alertdialog');
  await confirm.getByText('This snippet will be permanently removed.').waitFor();
  await confirm.getByRole('button', { name: 'Cancel' }).click();
  await confirm.waitFor({ state: 'detached' });
  await page.locator('[data-slot="snippet"]', { hasText: 'sig</i>' }).getByRole('button', { name: 'Delete', exact: true }).click();
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await confirm.waitFor({ state: 'detached' });
  await eventually(async () => (await rows(page)).length === 2, 'the row gone');
});

test('snippets in a team: X-Team-ID on list and create only, usage line, banner stays dismissed, shared tab', async ({ open, standin }) => {
  const { bridge } = await personalSession(standin, { team: true });
  const page = await open('/snippets', { bridge });
  await shown(page, 'SnippetsPage');
  await page.getByText('No snippets yet').waitFor();
  const banner = page.locator('[data-slot="info-banner"]');
  await banner.getByText("The stuff you shouldn't have to re-type.").waitFor();
  await page.getByRole('button', { name: 'Add your first snippet' }).click();
  await page.getByPlaceholder("What you'll say to activate this — doesn't need to be exact").fill('addr');
  await page.getByPlaceholder('The text that will be inserted').fill('Main Street 1');
  await dialog(page).getByRole('button', { name: 'Add snippet' }).click();
  await dialog(page).waitFor({ state: 'detached' });
  await eventually(async () => (await rows(page)).length === 1, 'the row');
  await page.locator('[data-slot="snippet"]').getByRole('button', { name: 'Edit', exact: true }).click();
  await dialog(page).getByRole('button', { name: 'Save' }).click();
  await dialog(page).waitFor({ state: 'detached' });
  const [[, created, createTeam]] = await requests(standin, 'POST', '/api/snippets');
  assert.deepEqual([created, createTeam], [{ trigger: 'addr', expansion: 'Main Street 1', share_with_team: false }, 'crew']);
  const [put] = (await standin.log()).filter((e) => e.kind === 'request' && e.method === 'PUT');
  assert.deepEqual([JSON.parse(put.body), put.headers['x-team-id']], [{ trigger: 'addr', expansion: 'Main Street 1' }, undefined]);
  assert.ok((await requests(standin, 'GET', '/api/snippets')).some(([query, , team]) => query === 'tab=all&limit=100' && team === 'crew'));

  await standin.setScenario({ 'GET /api/snippets': { default: { status: 200, body: { snippets: [{ id: 's1', trigger: 'a', expansion: 'b', usage_count: 2 }], total: 1 } } } });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await eventually(async () => (await rows(page))[0] === '"a"b | Used 2 times', 'the usage line');
  await banner.getByRole('button', { name: 'Close' }).click();
  await page.reload();
  await shown(page, 'SnippetsPage');
  await eventually(async () => (await rows(page)).length === 1, 'the rows again');
  assert.equal(await banner.count(), 0);
  await standin.setScenario({ 'GET /api/snippets': { default: { status: 500, body: 'oops' } } });
  await page.getByRole('tab', { name: 'Shared with team' }).click();
  await page.getByRole('alert').filter({ hasText: 'Failed to load snippets' }).waitFor();
  assert.equal((await rows(page)).length, 1);
  await standin.setScenario({ 'GET /api/snippets': { default: { status: 200, body: { snippets: [], total: 0 } } } });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await page.getByText('No team snippets').waitFor();
  assert.equal(await page.getByText('No snippets yet').count(), 0);
  await page.getByRole('button', { name: 'Invite your team' }).click();
  await eventually(async () => pathOf(page) === '/settings/team', 'the team settings');
});
