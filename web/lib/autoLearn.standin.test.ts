// The two roads of auto-learn against the stand-in's "/api/dictionary/learn", with the native
// side's events from the fake desktop and the clock of the duplicate window faked.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { storedAccessToken } from '../api/client';
import { StandinSession, sent } from '../test/standinSession';
import type { FakeDesktop } from '../test/fakeDesktop';
import { getDictionaryClient } from '../api/personalData';
import { playSuccessSound } from './audio/feedback';
import { initAutoLearn, learnFromTranscriptionEdit, setAutoLearnNotifier } from './autoLearn';

vi.mock('./audio/feedback', () => ({ playSuccessSound: vi.fn() }));

let standin: StandinSession;
let desktop: FakeDesktop;
let cleanup: () => void;
const notifier = vi.fn();
// Each test an hour after the last, so that no correction of an earlier test is still in the window.
let clock = Date.now();
beforeAll(async () => {
  standin = await StandinSession.start();
  desktop = (globalThis as unknown as { window: { __VOXLANE__: FakeDesktop } }).window.__VOXLANE__;
}, 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime((clock += 3_600_000));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  await standin.signIn();
  getDictionaryClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
  desktop.emitted = [];
  setAutoLearnNotifier(notifier);
  cleanup = await initAutoLearn();
  await standin.mark();
});
afterEach(() => {
  cleanup();
  setAutoLearnNotifier(null);
  vi.useRealTimers();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

const learnCalls = async () =>
  (await standin.requests()).filter((r) => r.path === '/api/dictionary/learn').map((r) => sent(r)[3]);
const dictionary = async () =>
  (await (await fetch(`${standin.url}/_standin/data?user_id=${standin.userId}`)).json()).dictionary;
const edit = (originalText: string, finalText: string) =>
  desktop.fire('insertion-edit-detected', { insertionId: 'i1', originalText, finalText, trigger: 'enter_pressed' });
const soon = (check: () => unknown) => vi.waitFor(check, { timeout: 10_000 });
const settled = (count: number) => soon(async () => expect(await learnCalls()).toHaveLength(count));

it('live: a learned word reaches the dictionary once within the window, with sound, notifier and event', async () => {
  edit('I use cubernetes daily', 'I use kubernetes daily');
  // The same pair in other letter cases, before the first answer is in: the key is already taken.
  edit('I use Cubernetes daily', 'I use Kubernetes daily');
  await settled(1);
  await soon(() => expect(notifier).toHaveBeenCalledTimes(1));
  expect(await learnCalls()).toEqual([{ original_word: 'cubernetes', corrected_word: 'kubernetes', confidence: expect.closeTo(0.92, 5) }]);
  expect(await dictionary()).toMatchObject([{ word: 'kubernetes', replacement: 'cubernetes', source: 'auto_learned' }]);
  expect(notifier).toHaveBeenCalledWith('cubernetes', 'kubernetes');
  expect(playSuccessSound).toHaveBeenCalledTimes(1);
  expect(desktop.emitted).toEqual([{ event: 'dictionary:word-learned', payload: { original: 'cubernetes', corrected: 'kubernetes' } }]);

  vi.advanceTimersByTime(4999);
  edit('I use cubernetes daily', 'I use kubernetes daily');
  vi.advanceTimersByTime(1);
  edit('I use cubernetes daily', 'I use kubernetes daily');
  await settled(2);
});

it('live: a declined or failed call plays nothing and tells nobody; a failed one keeps its key', async () => {
  edit('call sara now', 'call sara now'); // identical
  edit('send it to jon', 'send it to jon!'); // no word replaced
  await standin.setScenario({ 'POST /api/dictionary/learn': { default: { status: 500, body: { detail: 'down' } } } });
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  edit('call sara now', 'call Sarah now');
  await settled(1);
  await soon(() => expect(error).toHaveBeenCalledWith('[AutoLearn] API ERROR - Failed to learn correction:', expect.anything()));
  await standin.setScenario({ 'POST /api/dictionary/learn': { default: { status: 200, body: { learned: false, message: 'Too rare' } } } });
  edit('call sara now', 'call Sarah now'); // within the window of the failed one
  edit('send it to jon', 'send it to john');
  await settled(2);
  await soon(() => expect(console.log).toHaveBeenCalledWith('[AutoLearn] Correction not learned: Too rare'));
  expect(notifier).not.toHaveBeenCalled();
  expect(playSuccessSound).not.toHaveBeenCalled();
  expect(desktop.emitted).toEqual([]);
});

it('a tracked insertion changes nothing; after the clean-up an edit is not heard', async () => {
  desktop.fire('text-insertion-tracked', { insertionId: 'i1', text: 'I use cubernetes daily', transcriptionId: 't1' });
  cleanup();
  await new Promise((resolve) => setTimeout(resolve, 0)); // the bridge removes listeners a tick later
  expect(desktop.listenerCount('insertion-edit-detected')).toBe(0);
  edit('I use cubernetes daily', 'I use kubernetes daily');
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(await learnCalls()).toEqual([]);
});

it('history: the call carries the transcription id, answers are returned, nothing else happens', async () => {
  expect(await learnFromTranscriptionEdit('t-7', 'call sara now', 'call Sarah now')).toMatchObject([{ learned: true }]);
  expect(await learnFromTranscriptionEdit('t-7', 'call sara now', 'call sara now')).toEqual([]);
  // Twice in a row: the history road has no duplicate window.
  expect(await learnFromTranscriptionEdit('t-8', 'call sara now', 'call Sarah now')).toHaveLength(1);
  await standin.setScenario({ 'POST /api/dictionary/learn': { default: { status: 503, body: 'busy' } } });
  expect(await learnFromTranscriptionEdit('t-9', 'send it to jon', 'send it to john')).toEqual([]);
  expect(await learnCalls()).toEqual([
    { original_word: 'sara', corrected_word: 'Sarah', confidence: expect.closeTo(0.84, 5), transcription_id: 't-7' },
    { original_word: 'sara', corrected_word: 'Sarah', confidence: expect.closeTo(0.84, 5), transcription_id: 't-8' },
    { original_word: 'jon', corrected_word: 'john', confidence: 0.8, transcription_id: 't-9' },
  ]);
  expect(notifier).not.toHaveBeenCalled();
  expect(playSuccessSound).not.toHaveBeenCalled();
  expect(desktop.emitted).toEqual([]);
});
