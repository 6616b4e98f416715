// The home page's own transcription on the real program, against the stand-in service. With native
// transcription off, a spoken dictation (Insert held through XTest) goes from the page to the service
// as one 16 kHz recording and its text lands in another window. With it on and the service refusing,
// the recording becomes a failed history row with its PCM beside the database; Download saves it as a
// WAV file in the Downloads folder and Retry transcribes it into a new row that takes the audio. A
// record whose id holds "/" gets no file from Download.
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from '../e2e/lib/driver.mjs';
import { findFile, holdAndSpeak, KeyDriver, MicFeed, queryDatabase, readTranscriptionRow, recordRoad, roadEvents, startPasteTarget, waitFor } from '../e2e/lib/dictation.mjs';
import { privateFolders } from '../e2e/lib/private_folders.mjs';
import { assert, assertEqual, test } from '../e2e/lib/runner.mjs';
import { signInAndReload } from '../e2e/lib/web_session.mjs';
import { launchStandin } from '../standin/lib/harness.mjs';
import { framesByConnection } from '../../web/e2e/helpers.mjs';

const DICTATED = 'Lunch is at noon today.';
const RETRIED = 'Retried after the outage.';
const WAV_HEADER_BYTES = 44;
const folders = privateFolders('voxlane-e2e-web-path-');
const { home, dataHome, downloads } = folders;
let s;
let standin;
let account;
let keys;
let mic;
let target;
let db;
let dictatedRow;
let failed;

const waitInPage = (condition, what, timeout = 30000) =>
  s.browser.waitUntil(condition, { timeout, interval: 100, timeoutMsg: `timed out waiting for ${what}` });

async function openHome() {
  await s.navigate('app://localhost/', { page: 'HomePage' });
  await waitInPage(() => s.call('hotkey_is_registered'), 'the hotkey registered by the page');
  await recordRoad(s, ['native-recording-complete']);
}

// The recording the native side handed to the page for the latest dictation: { audioLength, durationMs, sampleRate }.
async function lastRecording() {
  const events = await waitFor(async () => {
    const seen = (await roadEvents(s)).filter((e) => e.event === 'native-recording-complete');
    return seen.length ? seen : null;
  }, 'the recording in the page', 30000);
  return events.at(-1).payload;
}

async function dictate(say) {
  await openHome();
  await target.activate();
  await holdAndSpeak({ keys, mic, say });
  return lastRecording();
}

// What reached the stand-in's web transcription socket since the log held `from` entries.
const framesSince = (from) => framesByConnection({ log: async () => (await standin.log()).slice(from) });

// The toasts the overlay window was sent, as { type, message, description }.
async function overlayToasts() {
  await s.switchTo('overlay');
  const toasts = await s.recorded('overlay:toast');
  await s.switchTo('main');
  return toasts.map(({ type, message, description }) => ({ type, message, description }));
}

// Runs `act` and answers the first toast the overlay is sent after it.
async function toastAfter(act, what) {
  const seen = (await overlayToasts()).length;
  await act();
  let toasts = [];
  await waitFor(async () => (toasts = await overlayToasts()).length > seen, what, 30000, 200).catch((e) => {
    throw new Error(`${e.message}; toasts: ${JSON.stringify(toasts)}`);
  });
  return toasts[seen];
}

async function clickRowButton(id, label) {
  const selector = `[data-transcription-id="${id}"] button[aria-label="${label}"]`;
  await waitInPage(async () => (await s.browser.$(selector)).isExisting(), `${label} of row ${id}`);
  await (await s.browser.$(selector)).click();
}

// Every file below a folder, as paths relative to it.
function filesBelow(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name))).sort();
}

export async function before() {
  standin = await launchStandin({ args: ['--port', process.env.VOXLANE_STANDIN_PORT] });
  account = await standin.account({ email: 'web-path@example.com', onboarded: true });
  s = await startSession({
    program: process.env.VOXLANE_BIN,
    env: { ...folders.env, VOXLANE_API_URL: standin.url },
  });
  await s.switchTo('overlay');
  await s.record('overlay:toast');
  await s.switchTo('main');
  await signInAndReload(s, account, { page: 'HomePage' });
  await waitInPage(() => s.call('hotkey_is_registered'), 'the hotkey registered by the signed-in page');
  keys = await KeyDriver.start(process.env.VOXLANE_KEY_DRIVER);
  mic = await MicFeed.start({ program: process.env.VOXLANE_MIC_FEED, speed: 140 });
  target = await startPasteTarget({ program: process.env.VOXLANE_PASTE_TARGET, title: 'Notes - Editor' });
}

export async function after() {
  await target?.stop();
  await mic?.stop();
  await keys?.stop();
  await s?.close();
  await standin?.stop();
  folders.remove();
}

test('with native transcription off the page sends the dictation as one 16 kHz recording, types its text and keeps its duration', async () => {
  await standin.setScenario({ webTranscribe: { default: { text: DICTATED } } });
  await s.call('transcription_set_native_enabled', { enabled: false });
  const from = (await standin.log()).length;
  const recording = await dictate('lunch is at noon today');
  await target.waitForText((text) => text.includes(DICTATED), 'the dictation in paste-target', 30000);

  assertEqual(recording.sampleRate, 16000);
  assertEqual(await framesSince(from), [['config sample_rate,channels,enhance', 'config app_context,enhance', `audio ${recording.audioLength}`, 'stop']]);
  const configs = (await standin.log()).slice(from).filter((e) => e.kind === 'text' && e.step === 'config').map((e) => JSON.parse(e.text));
  assertEqual([configs[0].sample_rate, configs[0].channels], [16000, 1]);
  assertEqual(JSON.parse(configs[1].app_context).window_title, 'Notes - Editor');

  db = await waitFor(() => findFile(dataHome, 'voxlane.db'), 'the database file');
  [dictatedRow] = await waitFor(async () => {
    const rows = await queryDatabase(db, 'SELECT * FROM transcriptions WHERE formatted_text = @text', { text: DICTATED });
    return rows.length ? rows : null;
  }, 'the dictation\'s row');
  assertEqual(dictatedRow.duration_seconds, recording.durationMs / 1000);
  assertEqual(dictatedRow.user_id, account.user.id);
});

test('with it on and the service refusing, the recording becomes a failed row with its PCM', async () => {
  await standin.setScenario({ transcribe: { default: { handshake: 503 } }, upload: { default: { status: 500, body: 'oops' } } });
  await s.call('transcription_set_native_enabled', { enabled: true });
  const recording = await dictate('the printer is out of paper');
  [failed] = await waitFor(async () => {
    const rows = await queryDatabase(db, "SELECT * FROM transcriptions WHERE status = 'failed'");
    return rows.length ? rows : null;
  }, 'the failed row', 30000);
  // Kept by the native side, as its other recordings are: the file's own path.
  assert(failed.audio_file_path.startsWith('local:///') && failed.audio_file_path.endsWith(`/audio/${failed.id}.pcm`), failed.audio_file_path);
  assert(Math.abs(failed.duration_seconds - recording.durationMs / 1000) < 0.05, `duration ${failed.duration_seconds} s`);
  assertEqual([failed.raw_text, failed.formatted_text], ['', '']);
  const pcmFile = await waitFor(() => findFile(dataHome, `${failed.id}.pcm`), 'the failed recording\'s PCM file');
  failed.pcm = fs.readFileSync(pcmFile);
  assertEqual(failed.pcm.length, recording.audioLength);
  assertEqual(fs.statSync(pcmFile).mode & 0o077, 0);
});

test('Download saves the failed row\'s recording as a 16 kHz WAV file in the Downloads folder', async () => {
  await openHome();
  const toast = await toastAfter(() => clickRowButton(failed.id, 'Download'), 'the download\'s toast');
  assertEqual(toast, { type: 'success', message: 'Audio downloaded', description: 'Saved to Downloads' });
  const name = `voxlane-${failed.id.slice(0, 8)}.wav`;
  assertEqual(filesBelow(downloads), [name]);
  const wav = fs.readFileSync(path.join(downloads, name));
  const n = failed.pcm.length;
  assertEqual(wav.length, n + WAV_HEADER_BYTES);
  const header = {
    riff: wav.toString('latin1', 0, 4), riffSize: wav.readUInt32LE(4), wave: wav.toString('latin1', 8, 12),
    fmt: wav.toString('latin1', 12, 16), fmtSize: wav.readUInt32LE(16), format: wav.readUInt16LE(20),
    channels: wav.readUInt16LE(22), rate: wav.readUInt32LE(24), byteRate: wav.readUInt32LE(28),
    blockAlign: wav.readUInt16LE(32), bits: wav.readUInt16LE(34), data: wav.toString('latin1', 36, 40), dataSize: wav.readUInt32LE(40),
  };
  assertEqual(header, {
    riff: 'RIFF', riffSize: 36 + n, wave: 'WAVE', fmt: 'fmt ', fmtSize: 16, format: 1, channels: 1, rate: 16000,
    byteRate: 32000, blockAlign: 2, bits: 16, data: 'data', dataSize: n,
  });
  assert(wav.subarray(WAV_HEADER_BYTES).equals(failed.pcm), 'the WAV\'s samples differ from the stored PCM');
});

test('Retry through a refused connection transcribes the failed row into a new row that takes its audio', async () => {
  await standin.setScenario({ webTranscribeConnect: { attempts: [{ refuse: 503 }] }, webTranscribe: { default: { text: RETRIED } } });
  const from = (await standin.log()).length;
  const refused = async () => (await standin.request('GET', '/_standin/web-transcribe')).refusals;
  const refusedBefore = await refused();
  await openHome();
  // The retry's text is typed into the focused window.
  await target.activate();
  await clickRowButton(failed.id, 'Retry');
  const [retried] = await waitFor(async () => {
    const rows = await queryDatabase(db, 'SELECT * FROM transcriptions WHERE formatted_text = @text', { text: RETRIED });
    return rows.length ? rows : null;
  }, 'the retry\'s row', 30000);
  await waitFor(async () => (await readTranscriptionRow(db, failed.id)) === null, 'the failed row to go');
  await target.waitForText((text) => text.includes(RETRIED), 'the retry\'s text in paste-target', 30000);

  assert(retried.id !== failed.id, 'the retry kept the failed row\'s id');
  assertEqual([retried.status, retried.audio_file_path, retried.duration_seconds], [null, `local://${retried.id}`, failed.duration_seconds]);
  const audioDir = path.dirname(findFile(dataHome, `${retried.id}.pcm`));
  assert(fs.readFileSync(path.join(audioDir, `${retried.id}.pcm`)).equals(failed.pcm), 'the new row\'s audio differs from the failed one\'s');
  assert(!fs.existsSync(path.join(audioDir, `${failed.id}.pcm`)), 'the failed row\'s PCM is still there');
  assertEqual(await refused(), refusedBefore + 1);
  // The refused handshake carried nothing; the next connection carried the stored PCM and was closed by the page.
  assertEqual(await framesSince(from), [[], ['config sample_rate,channels,enhance', 'config enhance', `audio ${failed.pcm.length}`, 'stop', 'closed 1000']]);
  await waitInPage(() => s.execute(() => document.querySelector('[data-testid="retry-dialog"]') === null), 'the retry dialog to close');
});

test('Download of a record whose id holds "/" stays in its folders, from local audio or from the service', async () => {
  // The dictation's recording, uploaded in the background, is the service's file of the second row.
  const uploaded = await waitFor(async () => {
    const row = await readTranscriptionRow(db, dictatedRow.id);
    return row?.audio_file_path?.startsWith('audio/') ? row.audio_file_path : null;
  }, 'the dictation\'s upload');
  // Only the final component of an id or a file name names a file: the local recording is looked up as
  // "local-1.pcm" in the audio folder (there is none), the service's file is saved as "svc-0.wav", the
  // final component of "voxlane-ab/svc-0.wav", in Downloads.
  const cases = [
    { id: 'ab/local-1', audio_file_path: 'local://ab/local-1',
      toast: ['error', 'Transcription failed', 'Local audio file not found: ab/local-1'] },
    { id: 'ab/svc-01', audio_file_path: uploaded, toast: ['success', 'Audio downloaded', 'Saved to Downloads'] },
  ];
  for (const { id, audio_file_path } of cases)
    await s.call('db_save_transcription', { transcription: {
      id, user_id: account.user.id, raw_text: 'Odd id.', formatted_text: 'Odd id.', timestamp: new Date().toISOString(),
      duration_seconds: 1, audio_file_path } });
  const before = filesBelow(home);
  await openHome();
  for (const { id, toast: expected } of cases) {
    const toast = await toastAfter(() => clickRowButton(id, 'Download'), `the toast of ${id}`);
    assertEqual([toast.type, toast.message, toast.description], expected, id);
  }
  const outside = (files) => files.filter((f) => !f.startsWith('data/'));
  assertEqual(outside(filesBelow(home)).sort(), [...outside(before), path.relative(home, path.join(downloads, 'svc-0.wav'))].sort());
  assertEqual(filesBelow(downloads).sort(), [`voxlane-${failed.id.slice(0, 8)}.wav`, 'svc-0.wav'].sort());
});
