// The team pages against the stand-in's "/api/teams" and the fake bridge: the creation wizard, the
// invitation link, the onboarding invitation step, leaving, and the team settings by role.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { emitted, eventually, pathOf, test } from './helpers.mjs';
import { signedIn } from './session.mjs';

const XLSX = createRequire(import.meta.url)('xlsx');
const EMAIL = 'lead@example.com';
const shown = (page, name) => page.locator(`[data-page="${name}"]`).waitFor({ state: 'attached', timeout: 15000 });
const atPath = (page, path) => eventually(async () => pathOf(page) === path, `the path ${path}`);
const sent = async (standin, method, path) =>
  (await standin.log())
    .filter((e) => e.kind === 'request' && e.method === method && e.path === path)
    .map((e) => (e.body === undefined ? undefined : JSON.parse(e.body)));
// Counts the confetti bursts the success page fires, from now on (the page's module, as Vite serves it).
const countBursts = (page) =>
  page.evaluate(async () => {
    const { celebration } = await import('/pages/teams/celebration.ts');
    celebration.fire = async (options) => void (window.__bursts ??= []).push(options.particleCount);
  });

async function withTeam(standin, { role = 'owner', email = EMAIL, invitations = [], stats } = {}) {
  const { bridge, account } = await signedIn(standin, { email });
  const members = [
    { id: 'm-owner', email: role === 'owner' ? email : 'boss@example.com', role: 'owner' },
    { id: 'm-admin', email: role === 'admin' ? email : 'second@example.com', role: 'admin' },
    { id: 'm-member', email: role === 'member' ? email : 'third@example.com', role: 'member' },
    { id: 'm-extra', email: 'fourth@example.com', role: 'member' },
  ];
  await standin.teams({ teams: [{
    id: 'crew', name: 'Crew & <b>Co</b>', created_at: '2026-03-04T10:00:00Z', members, invitations,
    stats: typeof stats === 'function' ? stats(account.user.id) : stats,
  }] });
  return { bridge, account };
}

// How a burst of typing is checked once is the name field's own test (on fake timers): here each step
// is one change, as keystrokes a loaded machine delivers apart would each be checked.
test('the creation wizard: a short name unchecked, the trimmed name checked and created, valid addresses invited, one celebration', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { email: EMAIL });
  const page = await open('/teams/create', { bridge });
  await shown(page, 'CreateTeamPage');
  const name = page.locator('#teamName');
  const submit = page.getByRole('button', { name: 'Continue', exact: true });
  await name.pressSequentially('C');
  await page.waitForTimeout(900);
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/check-name'), []);
  assert.equal(await submit.isDisabled(), true);
  await name.fill('Crew One  ');
  await page.getByText('This name is available').waitFor();
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/check-name'), [{ name: 'Crew One' }]);
  await submit.click();
  await atPath(page, '/teams/create/invite');
  assert.deepEqual(await sent(standin, 'POST', '/api/teams'), [{ name: 'Crew One' }]);

  await page.getByText('Invite colleagues to join Crew One.', { exact: false }).waitFor();
  const rows = page.locator('input[type="email"]');
  assert.equal(await rows.count(), 3);
  assert.equal(await page.getByRole('button', { name: 'Continue', exact: true }).count(), 1);
  await rows.nth(0).fill(' Ada@Example.COM ');
  await rows.nth(1).fill('no-dot@host');
  await rows.nth(2).fill('ada@example.com');
  assert.equal(await rows.nth(1).getAttribute('data-invalid'), 'true');
  for (let i = 3; i < 10; i++) await page.getByRole('button', { name: 'Add another email' }).click();
  assert.equal(await rows.count(), 10);
  assert.equal(await page.getByRole('button', { name: 'Add another email' }).count(), 0);
  await countBursts(page);
  await page.getByRole('button', { name: 'Send 2 invite(s) & continue' }).click();
  await atPath(page, '/teams/create/success');
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/team-1/invitations'), [{ emails: ['ada@example.com', 'ada@example.com'], role: 'member' }]);
  await page.locator('[data-slot="team-name"]', { hasText: 'Crew One' }).waitFor();
  await eventually(async () => (await page.evaluate(() => window.__bursts?.length ?? 0)) === 6, 'two volleys');
  await page.waitForTimeout(1500);
  assert.deepEqual(await page.evaluate(() => window.__bursts), [100, 100, 150, 100, 100, 150]);
}, { development: true });

test('a name the service cannot check reads as taken; an invite page without valid addresses sends nothing', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { email: EMAIL });
  await standin.setScenario({ 'POST /api/teams/check-name': { default: { close: 'reset' } } });
  const page = await open('/teams/create', { bridge });
  await page.locator('#teamName').fill('Crew');
  await page.getByText('This name is already taken').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Continue', exact: true }).isDisabled(), true);

  await standin.teams({ teams: [{ id: 'crew', name: 'Crew', members: [{ email: EMAIL, role: 'owner' }] }] });
  await page.goto('/teams/create/invite');
  await page.locator('input[type="email"]').first().fill('x@localhost');
  await page.getByRole('button', { name: 'Continue', exact: true }).click();
  await atPath(page, '/teams/create/success');
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/crew/invitations'), []);
});

for (const { name, invitation, token = 'tok', title, description, to } of [
  { name: 'an expired one whose status still reads open', invitation: { is_expired: true }, title: 'Invitation Expired', description: 'This invitation has expired. Please ask the team admin to send a new one.' },
  { name: 'a cancelled one', invitation: { status: 'cancelled' }, title: 'Invitation Cancelled' },
  { name: 'one accepted by another address', invitation: { status: 'accepted', email: 'other@example.com' }, title: 'Already Accepted' },
  { name: 'one accepted by the user (any case)', invitation: { status: 'accepted', email: 'LEAD@example.com' }, to: '/' },
  { name: 'one for another address', invitation: { email: 'someone@example.com' }, title: 'Wrong Account', description: 'This invitation was sent to someone@example.com. Please sign in with that email address to accept it.' },
  { name: 'an unknown token holding "../"', invitation: {}, token: '../mine', title: 'Invitation Not Found' },
]) {
  test(`the invitation page for ${name}`, async ({ open, standin }) => {
    const { bridge } = await signedIn(standin, { email: EMAIL });
    await standin.teams({ teams: [{ id: 'crew', name: 'Crew', invitations: [{ token: 'tok', email: EMAIL, ...invitation }] }] });
    const page = await open(`/invitations/${encodeURIComponent(token)}`, { bridge });
    if (to) {
      await atPath(page, to);
      return;
    }
    await page.locator('[data-page="InvitationPage"][data-view="error"]').waitFor();
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), title);
    if (description) await page.getByText(description).waitFor();
    // Asked again once the signed-in user is known; always the one path, never with a bearer.
    const info = (await standin.log()).filter((e) => e.kind === 'request' && e.path.endsWith('/info'));
    assert.deepEqual([...new Set(info.map((e) => `${e.path} ${e.authScheme}`))], [`/api/teams/invitations/${encodeURIComponent(token)}/info null`]);
  });
}

test('the invitation page shows the invitation as text and joins; the refusals map to their messages', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { email: EMAIL });
  const team = '<img src=x onerror="window.__hit=1">';
  await standin.teams({ teams: [{ id: 'crew', name: team, invitations: [{ token: 'tok', email: EMAIL, inviter_name: '<i>Boss</i>', expires_at: '2027-05-06T00:00:00Z' }] }] });
  const page = await open('/invitations/tok', { bridge });
  await page.locator('[data-view="ready"]').waitFor();
  assert.equal(await page.locator('[data-slot="team-name"]').textContent(), team);
  await page.getByText('Invited by <i>Boss</i>').waitFor();
  await page.getByText(`Expires on ${new Date('2027-05-06T00:00:00Z').toLocaleDateString('en')}`).waitFor();
  assert.equal(await page.evaluate(() => window.__hit), undefined);

  for (const [answer, title, description] of [
    [{ status: 403, body: { detail: 'This invitation was sent to a different email address' } }, 'Wrong Account', `This invitation was sent to ${EMAIL}. Please sign in with that email address to accept it.`],
    [{ status: 400, body: { detail: 'You are already a member of a team' } }, "You're already a member of a team. Leave your current team first to join a new one.", null],
    [{ status: 500, body: { detail: 'boom' } }, 'Something went wrong. Please try again.', null],
  ]) {
    await standin.setScenario({ 'POST /api/teams/invitations/:token/accept': { default: answer } });
    await page.reload();
    await page.getByRole('button', { name: `Join ${team}` }).click();
    await page.locator('[data-view="error"]').waitFor();
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), title);
    assert.equal(await page.locator('[data-error] p').count(), description ? 1 : 0);
    if (description) assert.equal(await page.locator('[data-error] p').textContent(), description);
  }

  await standin.setScenario({});
  await page.reload();
  await page.getByRole('button', { name: `Join ${team}` }).click();
  await page.getByRole('heading', { name: `Welcome to ${team}!` }).waitFor();
  await page.getByRole('button', { name: 'Team Settings' }).click();
  await shown(page, 'TeamSettingsPage');
});

test('onboarding with two invitations offers the first; declining goes on to the theme step, accepting joins', async ({ open, standin }) => {
  const { bridge } = await signedIn(standin, { email: EMAIL, onboarded: false });
  await standin.teams({ teams: [
    { id: 'one', name: 'First Team', members: [{ email: 'a@example.com', role: 'owner' }], invitations: [{ token: 'tok-1', email: EMAIL, inviter_name: 'Ann' }] },
    { id: 'two', name: 'Second Team', members: [{ email: 'b@example.com', role: 'owner' }], invitations: [{ token: 'tok-2', email: EMAIL }] },
  ] });
  const page = await open('/', { bridge });
  await shown(page, 'OnboardingTeamInvitePage');
  assert.equal(pathOf(page), '/onboarding/team-invite');
  assert.equal(await page.locator('[data-slot="team-name"]').textContent(), 'First Team');
  await page.getByText('Invited by Ann').waitFor();
  await page.getByRole('button', { name: 'Decline invitation' }).click();
  await page.getByText('Are you sure you want to decline the invitation to First Team?', { exact: false }).waitFor();
  await page.getByRole('button', { name: 'Cancel' }).click();
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/invitations/tok-1/decline'), []);
  await page.getByRole('button', { name: 'Decline invitation' }).click();
  await page.getByRole('button', { name: 'Decline', exact: true }).click();
  await atPath(page, '/onboarding/theme');
  assert.equal((await sent(standin, 'POST', '/api/teams/invitations/tok-1/decline')).length, 1);

  await page.goto('/onboarding/team-invite');
  await page.locator('[data-slot="team-name"]', { hasText: 'Second Team' }).waitFor();
  await page.getByRole('button', { name: 'Accept & Continue' }).click();
  await atPath(page, '/onboarding/theme');
  assert.equal((await sent(standin, 'POST', '/api/teams/invitations/tok-2/accept')).length, 1);
  const { teams } = await standin.teamsOf();
  assert.deepEqual(teams.find((t) => t.id === 'two').members.map((m) => m.email), ['b@example.com', EMAIL]);
});

test('leaving: a refusal shows its message and keeps the dialog; a leave ends on "/" without the team', async ({ open, standin }) => {
  const { bridge: member } = await withTeam(standin, { role: 'member' });
  const { bridge: outsider } = await signedIn(standin, { email: 'nobody@example.com' });
  await atPath(await open('/teams/leave', { bridge: outsider }), '/');

  const page = await open('/settings/team', { bridge: member });
  await shown(page, 'TeamSettingsPage');
  assert.equal(await page.getByRole('button', { name: 'Delete Team' }).count(), 0);
  await page.getByRole('button', { name: 'Leave Team' }).click();
  await shown(page, 'LeaveTeamPage');
  await standin.setScenario({ 'POST /api/teams/:teamId/leave/block': { attempts: [{ status: 500, body: { detail: 'try later' } }] } });
  await page.getByRole('button', { name: /Leave the team/ }).click();
  await page.getByRole('button', { name: 'Yes, leave team' }).click();
  await page.getByText('API Error 500: try later').waitFor();
  await page.getByRole('button', { name: 'Yes, leave team' }).click();
  await atPath(page, '/');
  const { teams } = await standin.teamsOf();
  assert.equal(teams[0].members.some((m) => m.email === EMAIL), false);
  await page.locator('[data-slot="team-sidebar-card"]').waitFor({ state: 'attached' });
});

for (const { role, menus, tabs, cards, invite, rename, action } of [
  { role: 'owner', menus: ['second@example.com', 'third@example.com', 'fourth@example.com'], tabs: true, cards: ['Members', 'Active', 'Dictations', 'Words', 'Time Saved'], invite: true, rename: true, action: 'Delete Team' },
  { role: 'admin', menus: [], tabs: false, cards: ['Dictations', 'Words', 'Time Saved'], invite: true, rename: true, action: 'Leave Team' },
  { role: 'member', menus: [], tabs: false, cards: ['Dictations', 'Words', 'Time Saved'], invite: false, rename: false, action: 'Leave Team' },
]) {
  test(`team settings for the ${role}: rows, menus, cards, controls`, async ({ open, standin }) => {
    const stats = (userId) => ({
      member_count: 4, active_members_week: 2, total_dictations_month: 1234, total_words_month: 3100,
      member_stats: [{ user_id: userId, words_month: 3000, dictations_month: 9 }],
    });
    const { bridge } = await withTeam(standin, { role, stats });
    const page = await open('/settings/team', { bridge });
    await shown(page, 'TeamSettingsPage');
    await page.locator('[data-stat]').first().waitFor();
    const listed = await page.locator('[data-member]').evaluateAll((rows) => rows.map((r) => r.dataset.member));
    assert.deepEqual(listed, role === 'owner'
      ? [EMAIL, 'second@example.com', 'third@example.com', 'fourth@example.com']
      : ['boss@example.com', EMAIL]);
    const withMenu = await page.locator('[data-member]:has(.row-menu)').evaluateAll((rows) => rows.map((r) => r.dataset.member));
    assert.deepEqual(withMenu, menus);
    assert.equal(await page.getByRole('tab').count(), tabs ? 2 : 0);
    assert.deepEqual(await page.locator('[data-stat]').evaluateAll((c) => c.map((x) => x.dataset.stat)), cards);
    assert.equal(await page.locator('[data-stat="Dictations"] [data-slot="value"]').textContent(), '1,234');
    assert.equal(await page.locator('[data-stat="Time Saved"] [data-slot="value"]').textContent(), '1h 2m');
    assert.equal(await page.getByRole('button', { name: 'Invite Members' }).count(), invite ? 1 : 0);
    assert.equal(await page.getByRole('textbox', { name: 'Team name' }).count(), rename ? 1 : 0);
    if (!rename) assert.equal(await page.locator('[data-slot="team-name"]').textContent(), 'Crew & <b>Co</b>');
    await page.getByRole('button', { name: action }).waitFor();
    assert.equal(await page.getByRole('button', { name: action === 'Leave Team' ? 'Delete Team' : 'Leave Team' }).count(), 0);
    await page.getByText('March 4, 2026').waitFor();
    const own = page.locator(`[data-member="${EMAIL}"]`);
    assert.deepEqual([await own.locator('[data-slot="words"]').textContent(), await own.locator('[data-slot="saved"]').textContent()], ['3,000Words', '1hsaved']);
    assert.equal(await page.locator('[data-member="boss@example.com"], [data-member="second@example.com"]').first().locator('[data-slot="words"]').textContent(), '');
  });
}

test('team settings for the owner: rename on blur, role switch, resend toast, import, delete ending on "/"', async ({ open, standin }) => {
  const { bridge } = await withTeam(standin, { invitations: [{ id: 'inv-1', token: 't-1', email: 'pending@example.com' }] });
  const page = await open('/settings/team', { bridge });
  await shown(page, 'TeamSettingsPage');
  const field = page.getByRole('textbox', { name: 'Team name' });
  await field.click();
  await page.locator('h1').click();
  assert.deepEqual(await sent(standin, 'PUT', '/api/teams/crew'), []);
  await field.fill('  Renamed  ');
  await page.locator('h1').click();
  await eventually(async () => (await sent(standin, 'PUT', '/api/teams/crew')).length === 1, 'the rename');
  assert.deepEqual(await sent(standin, 'PUT', '/api/teams/crew'), [{ name: '  Renamed  ' }]);

  const third = page.locator('[data-member="third@example.com"]');
  await third.locator('.row-menu').click();
  await page.getByRole('menuitem', { name: 'Change role' }).click();
  await third.getByText('Admin').waitFor();
  await third.locator('.row-menu').click();
  await page.getByRole('menuitem', { name: 'Change role' }).click();
  await third.getByText('Member').waitFor();
  assert.deepEqual(await sent(standin, 'PUT', '/api/teams/crew/members/m-member'), [{ role: 'admin' }, { role: 'member' }]);

  await page.getByRole('tab', { name: 'Invitations (1)' }).click();
  await page.locator('[data-invitation="pending@example.com"] button').click();
  await page.getByRole('menuitem', { name: 'Resend' }).click();
  await eventually(async () => (await emitted(page, 'overlay:toast')).length === 1, 'the toast');
  assert.deepEqual(await emitted(page, 'overlay:toast'), [{ type: 'success', message: 'Invitation resent successfully', duration: 3000 }]);
  assert.deepEqual(await sent(standin, 'POST', '/api/teams/crew/invitations'), [{ emails: ['pending@example.com'], role: 'member' }]);

  await page.getByRole('button', { name: 'Invite Members' }).click();
  const picker = page.locator('[data-slot="import-file"]');
  const text = { name: 'people.csv', mimeType: 'text/csv', buffer: Buffer.from('Name;"New@Example.com";other@example.com\r\n\r\nnothing here') };
  await picker.setInputFiles(text);
  const rows = page.getByRole('dialog').locator('input[type="email"]');
  await eventually(async () => (await rows.count()) === 2, 'two imported rows');
  await picker.setInputFiles(text);
  await page.getByText('2 duplicate(s) removed').waitFor();
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([['Sheet@Example.com', 'new@example.com']]), 'One');
  await picker.setInputFiles({ name: 'people.xls', mimeType: 'application/vnd.ms-excel', buffer: XLSX.write(book, { type: 'buffer', bookType: 'biff8' }) });
  await eventually(async () => (await rows.count()) === 3, 'the spreadsheet row');
  await page.getByText('3 duplicate(s) removed').waitFor();
  assert.deepEqual(await rows.evaluateAll((r) => r.map((x) => x.value)), ['new@example.com', 'other@example.com', 'sheet@example.com']);
  await page.getByRole('button', { name: 'Send 3 invite(s) & continue' }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  assert.deepEqual((await sent(standin, 'POST', '/api/teams/crew/invitations')).at(-1), {
    emails: ['new@example.com', 'other@example.com', 'sheet@example.com'], role: 'member',
  });
  await page.getByRole('tab', { name: 'Invitations (4)' }).waitFor();

  await page.getByRole('button', { name: 'Delete Team' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await atPath(page, '/');
  assert.deepEqual((await standin.teamsOf()).teams, []);
});
