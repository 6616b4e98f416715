// Teams on the real program against the stand-in service on 127.0.0.1: a team created and members
// invited from the app origin (each call passes its CORS preflight and the page policy), and a
// resend on the team settings page that reaches the overlay window's page as its toast.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { tokenDigest } from '../../service/lib/token.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const EMAIL = 'founder@example.com';
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-teams-'));
let s;
const { waitFor, pathIs, shown } = pageWaits(() => s);
let standin;
let account;

const buttonNamed = (text) => shown(`//button[normalize-space(.)="${text}"]`);

// Page policy refusals from now on, in the current page.
const watchPolicy = () =>
  s.execute(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: EMAIL, name: 'Fay' });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  await signInAndReload(s, account);
}

export async function after() {
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test('a team is created and members invited from the app origin, each call past its preflight', async () => {
  await s.navigate('app://localhost/teams/create');
  await watchPolicy();
  await (await shown('#teamName')).addValue('Night Shift');
  await shown('//*[normalize-space(.)="This name is available"]');
  await (await buttonNamed('Continue')).click();
  await pathIs('/teams/create/invite');
  await (await shown('input[type="email"]')).addValue(' Mate@Example.com');
  await (await buttonNamed('Send 1 invite(s) & continue')).click();
  await pathIs('/teams/create/success');

  const log = await standin.log();
  const answerTo = (request) => log.slice(log.indexOf(request) + 1).find((e) => e.kind === 'response' && e.conn === request.conn);
  const teamCalls = log.filter((e) => e.kind === 'request' && e.path.startsWith('/api/teams'));
  const posts = teamCalls.filter((e) => e.method === 'POST');
  assertEqual(posts.map((e) => [e.path, JSON.parse(e.body)]), [
    ['/api/teams/check-name', { name: 'Night Shift' }],
    ['/api/teams', { name: 'Night Shift' }],
    ['/api/teams/team-1/invitations', { emails: ['mate@example.com'], role: 'member' }],
  ]);
  for (const post of posts) {
    const preflight = teamCalls.find((e) => e.method === 'OPTIONS' && e.path === post.path);
    assert(preflight && answerTo(preflight)?.status < 300, `a passed preflight for ${post.path}`);
    assertEqual([post.headers.origin, post.authTokenSha256 === tokenDigest(account.access_token)], ['app://localhost', true]);
    assertEqual(answerTo(post)?.status, 200);
  }
  assertEqual(await s.execute(() => window.__violations), []);
  const { teams } = await standin.teamsOf();
  assertEqual(teams.map((t) => [t.name, t.members.map((m) => m.role), t.invitations.map((i) => i.email)]), [
    ['Night Shift', ['owner'], ['mate@example.com']],
  ]);
});

test('a resend on the team settings page reaches the overlay window as its toast', async () => {
  await s.switchTo('overlay');
  await s.record('overlay:toast');
  await s.switchTo('main');
  await s.navigate('app://localhost/settings/team');
  await (await buttonNamed('Invitations (1)')).click();
  await (await shown('[data-invitation="mate@example.com"] button')).click();
  await (await shown('//*[@role="menuitem"][normalize-space(.)="Resend"]')).click();
  await s.switchTo('overlay');
  assertEqual(await s.waitForEvents('overlay:toast', 1, 30000), [
    { type: 'success', message: 'Invitation resent successfully', duration: 3000 },
  ]);
  await s.switchTo('main');
});
