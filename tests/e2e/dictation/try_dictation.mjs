// Dictate into any window of this desktop with the real program against the stand-in service:
//   node tests/e2e/dictation/try_dictation.mjs PROGRAM      (scripts/try-dictation builds and runs it)
//
// The stand-in recognises the speech itself (--recognize; without its packages it answers every
// dictation with its scripted sentence, and says so). Until the web pages sign in and register the
// hotkey, the program is started through the e2e harness (automation mode), handed a stand-in token
// and given the default dictation hotkey, as the pages will do. Ctrl+C ends it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../lib/driver.mjs';
import { clearRoad, recordRoad, roadEvents } from '../lib/dictation.mjs';
import { launchStandin } from '../../standin/lib/harness.mjs';

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const program = process.argv[2];
if (!program || !fs.existsSync(program)) {
  console.error('usage: node try_dictation.mjs PROGRAM');
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error('try-dictation: no DISPLAY; run it in an X11 session (or inside scripts/test-env)');
  process.exit(2);
}

let standin;
try {
  standin = await launchStandin({ args: ['--recognize'] });
} catch (e) {
  const reason = /--recognize needs[^\n]*/.exec(e.message);
  if (!reason) throw e;
  console.log(`Recognition is off (${reason[0]}).\nEvery dictation types the stand-in's sentence instead.`);
  standin = await launchStandin();
}
// The stand-in's history stays apart from the user's own: a data folder of its own, kept at the end.
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-try-'));
const s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, VOXLANE_API_URL: standin.url } });
await s.switchTo('main');
await s.call('auth_set_token', { token: await standin.token('try-user') });
const config = await s.call('hotkey_get_default');
await s.call('hotkey_register', { config });
await recordRoad(s);

console.log(`Voxlane is running against the stand-in at ${standin.url}.`);
console.log(`Click into any text field, hold ${config.hotkey}, speak, release: the text is typed there.`);
console.log(`History and log: ${dataHome}/Voxlane. Ctrl+C ends it.`);

let stopping = false;
const stop = async () => {
  if (stopping) return;
  stopping = true;
  // Ctrl+C in the terminal reaches the whole process group: the driver and the program end by
  // themselves, and asking a driver that is gone to end the session only prints an error.
  const driver = s.driver;
  const gone = driver.exitCode !== null || driver.signalCode !== null ||
    (await Promise.race([new Promise((r) => driver.once('exit', () => r(true))), pause(500).then(() => false)]));
  if (!gone) await s.close();
  await standin.stop();
  console.log(`\nStopped. The history database stays in ${dataHome}/Voxlane.`);
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);

while (!stopping) {
  let events;
  try {
    events = await roadEvents(s);
    if (events.length) await clearRoad(s);
  } catch {
    if (!stopping) {
      console.log('The program has ended.');
      await standin.stop();
      process.exit(1);
    }
    break;
  }
  for (const { event, payload } of events) {
    if (event === 'native-transcription-complete') console.log(`typed: ${payload.text}`);
    if (event === 'native-transcription-error') console.log(`failed: ${payload.error}`);
    if (event === 'no-speech-detected') console.log('no speech heard');
  }
  await pause(250);
}
