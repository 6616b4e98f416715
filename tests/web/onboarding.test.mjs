// The onboarding's setup meter and tutorial on the real program, against the stand-in service (a
// test build whose web interface names its address), with speech into the test microphone and the
// dictation hotkey pressed through XTest.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile, holdAndSpeak, KeyDriver, MicFeed, queryDatabase, startPasteTarget } from '../e2e/lib/dictation.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { pageWaits } from '../e2e/lib/page_waits.mjs';

const SCRIPTED = 'Yes, it works great!';
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-onboarding-'));
let s;
const { waitFor, pageShown } = pageWaits(() => s);
let standin;
let keys;
let mic;
let target;

const open = async (address, page) => {
  await s.navigate(`app://localhost${address}`);
  if (page) await pageShown(page);
  else await waitFor(async () => (await s.execute(() => location.pathname)) === address, `the path ${address}`);
};
const savedIds = async () => {
  const db = findFile(dataHome, 'voxlane.db');
  assert(db, 'no voxlane.db in the data folder');
  return (await queryDatabase(db, 'SELECT id FROM transcriptions')).map((row) => row.id);
};

// One dictation with Insert held; answers the payload of its native-transcription-complete.
async function dictate(say) {
  await s.record('native-transcription-complete');
  await holdAndSpeak({ keys, mic, say });
  const [finished] = await s.waitForEvents('native-transcription-complete', 1, 30000);
  return finished;
}

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  await standin.setScenario({ transcribe: { default: { text: SCRIPTED } } });
  const account = await standin.account({ email: 'learner@example.com', name: '  Ana   Lima ', onboarded: false });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('main');
  await signInAndReload(s, account);
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
}

export async function after() {
  await target?.stop();
  await mic?.stop();
  await keys?.stop();
  await s?.close();
  await standin?.stop();
  fs.rmSync(dataHome, { recursive: true, force: true });
}

test("speech into the test microphone raises the setup page's meter", async () => {
  await open('/onboarding/setup', 'OnboardingSetupPage');
  const lit = () => s.execute(() => document.querySelector('[data-testid="mic-level"]')?.dataset.lit === 'true');
  await waitFor(async () => (await s.execute(() => document.querySelectorAll('[data-testid="device-button"]').length)) === 1, 'the device button');
  assert(!(await lit()), 'the meter is flat in silence');
  const speaking = mic.play('say:testing the microphone, one two three, testing the microphone');
  await waitFor(lit, 'lit bars while speaking');
  await speaking;
});

test('on the tutorial a dictation lands in the focused field, completes the tab and stays out of the history', async () => {
  await open('/onboarding/learn', 'OnboardingLearnPage');
  await waitFor(() => s.call('hotkey_is_registered'), 'the hotkey registered by the page');
  await s.call('focus_main_window');
  const field = await s.browser.$('[data-tutorial-field="message"]');
  await field.click();
  await waitFor(async () => (await s.call('get_style_override')) === 'excited', 'the chat style forced');
  const finished = await dictate('yes it works great');
  await waitFor(async () => (await field.getValue()).includes(SCRIPTED), `the text in the field (${await field.getValue()})`);
  await waitFor(
    () => s.execute(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Next')),
    'the completed tab',
  );
  assert(!(await savedIds()).includes(finished.id), 'the practice dictation is not in the history');
});

test('after a new load of the main webview the style is cleared and dictations are saved again', async () => {
  // A dictation takes the forced style once; leaving the field and coming back forces it again, as
  // the new load finds it.
  await s.call('focus_main_window');
  await (await s.browser.$('h1')).click();
  await waitFor(async () => (await s.call('get_style_override')) === null, 'the style cleared on leaving the field');
  await (await s.browser.$('[data-tutorial-field="message"]')).click();
  await waitFor(async () => (await s.call('get_style_override')) === 'excited', 'the chat style forced');
  await open('/onboarding/theme', null);
  await waitFor(async () => (await s.call('get_style_override')) === null, 'the cleared style override');
  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Notes - Editor' });
  await target.activate();
  const finished = await dictate('yes it works great');
  await target.waitForText((text) => text.includes(SCRIPTED), 'the dictation in paste-target');
  await waitFor(async () => (await savedIds()).includes(finished.id), 'the saved dictation');
});
