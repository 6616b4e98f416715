import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { StorageClient } from '../../api/storage';
import { pcmToWav } from '../../lib/audio/pcm';
import type { Transcription } from '../../lib/desktopContract';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { FakeService } from '../../test/fakeService';
import { FakeSocket } from '../../test/fakeSocket';
import { commandsOf, homeDeps, serveDictationCommands, serveStorage, USER, type HomeLog } from './homeTestDeps';
import { createRetryRunner, type RetryDialogState, type RetryRunner } from './retryTranscription';
import { createWebTranscriptionPath } from './webTranscriptionPath';

let desktop: FakeDesktop;
let service: FakeService;
let db: FakeDatabase;
let home: HomeLog;
let dialogs: string[];
let runner: RetryRunner;

const OLD = 'old-record-1';
const PCM = Array.from({ length: 64 }, (_, i) => (i * 7) % 256);

// How the retry's connections go: each new socket opens, or is refused, on its own.
let serverAccepts = true;
class ServerSocket extends FakeSocket {
  constructor(url: string) {
    super(url);
    setTimeout(() => (serverAccepts ? this.open() : this.closed({ wasClean: false })), 10);
  }
}

const failedRecord = (fields: Partial<Transcription> = {}): Transcription => ({
  id: OLD,
  user_id: USER,
  raw_text: '',
  formatted_text: '',
  timestamp: '2026-01-01T10:00:00.000Z',
  duration_seconds: 2,
  status: 'failed',
  audio_file_path: `local://${OLD}`,
  ...fields,
});

const describeDialog = (state: RetryDialogState) =>
  state.active ? `${state.status} ${state.attempt}/${state.maxAttempts}${state.error ? ` ${state.error}` : ''}` : 'closed';

// The retry's socket frames: text frames parsed, audio as its length.
const frames = (socket: FakeSocket) => socket.sent.map((frame) => (typeof frame === 'string' ? JSON.parse(frame) : `audio ${frame.length}`));
const answer = (socket: FakeSocket, text: string) => socket.message(JSON.stringify({ type: 'transcription', text, raw_text: text.toLowerCase(), is_final: true }));

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
  serverAccepts = true;
  desktop = installFakeDesktop();
  db = serveDictationCommands(desktop);
  service = new FakeService();
  serveStorage(service);
  home = homeDeps();
  dialogs = [];
  runner = createRetryRunner({
    ...home.deps,
    getAccessToken: () => 'token-1',
    setDialog: (state) => dialogs.push(describeDialog(state)),
    socketBaseUrl: 'ws://127.0.0.1:9',
    WebSocketImpl: ServerSocket,
  });
  for (const method of ['log', 'warn', 'error'] as const) vi.spyOn(console, method).mockImplementation(() => {});
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const rows = () => [...db.transcriptions.values()];

describe('retryTranscription', () => {
  it('sends the local PCM on its own connection; the failed record becomes a new one and the audio moves with it', async () => {
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.advanceTimersByTimeAsync(100);
    const socket = FakeSocket.last();
    expect(socket.url).toBe('ws://127.0.0.1:9/ws/transcribe?token=token-1');
    expect(frames(socket)).toEqual([
      { command: 'config', sample_rate: 16000, channels: 1, enhance: true },
      { command: 'config', enhance: true },
      `audio ${PCM.length}`,
      { command: 'stop' },
    ]);
    answer(socket, 'Hello again');
    await vi.runAllTimersAsync();
    await done;

    expect(dialogs).toEqual(['loading 0/3', 'connecting 1/3', 'transcribing 1/3', 'success 1/3', 'closed']);
    const [row] = rows();
    expect(row).toMatchObject({ user_id: USER, raw_text: 'hello again', formatted_text: 'Hello again', duration_seconds: 2, audio_file_path: `local://${row.id}` });
    expect(row.id).not.toBe(OLD);
    expect(row.status ?? null).toBeNull();
    expect([...db.audio.entries()]).toEqual([[row.id, PCM]]);
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'Client disconnect' });
    // Typed like a dictation's result, without touching the dictation's guard or recordings.
    expect(commandsOf(desktop, ['type_text'])).toEqual(['type_text Hello again']);
    expect(home.log.filter((line) => line.startsWith('processing'))).toEqual([]);
    expect(home.log).toContain('refresh');
    expect(service.count('POST /storage/audio')).toBe(0);
  });

  it('updates a record that had not failed in place, keeping its edit, pastes, context, time and audio', async () => {
    const kept = { edited_text: 'my edit', paste_count: 3, app_context: '{"app_name":"Editor"}', audio_file_path: `audio/${USER}/f.wav`, audio_size_bytes: 99 };
    db.transcriptions.set(OLD, failedRecord({ status: null, raw_text: 'old', formatted_text: 'Old', ...kept }));
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, kept.audio_file_path);
    await vi.advanceTimersByTimeAsync(100);
    answer(FakeSocket.last(), 'New text');
    await vi.runAllTimersAsync();
    await done;
    expect(rows()).toMatchObject([{ id: OLD, raw_text: 'new text', formatted_text: 'New text', timestamp: '2026-01-01T10:00:00.000Z', duration_seconds: 2, ...kept }]);
    expect(rows()[0].status ?? null).toBeNull();
    expect(db.audio.get(OLD)).toEqual(PCM);
  });

  it('tells why when the result cannot be saved, and keeps the failed record and its audio', async () => {
    const states: RetryDialogState[] = [];
    runner = createRetryRunner({
      ...home.deps,
      getAccessToken: () => 'token-1',
      setDialog: (state) => states.push(state),
      socketBaseUrl: 'ws://127.0.0.1:9',
      WebSocketImpl: ServerSocket,
    });
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    db.failing.add('db_save_transcription');
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.advanceTimersByTimeAsync(100);
    answer(FakeSocket.last(), 'Hello again');
    await vi.runAllTimersAsync();
    await done;
    expect(states.at(-1)).toMatchObject({
      status: 'error',
      error: 'common:toast.historySaveFailed',
      cause: 'Failed to acquire database lock: poisoned lock: another task failed inside',
    });
    expect(rows()).toMatchObject([{ id: OLD, status: 'failed' }]);
    expect(db.audio.get(OLD)).toEqual(PCM);
  });

  it('fetches a service WAV with the user\'s id, sends only its PCM, and carries the service path over', async () => {
    db.transcriptions.set(OLD, failedRecord({ audio_file_path: `audio/${USER}/file-7.wav`, audio_size_bytes: 500, audio_expires_at: '2026-02-01 00:00:00' }));
    service.on('GET /storage/audio/file-7/download', () => new Response(pcmToWav(Uint8Array.from(PCM)), { status: 200 }));
    const downloads = vi.spyOn(StorageClient.prototype, 'downloadAudio');
    const done = runner.retry(OLD, `audio/${USER}/file-7.wav`);
    await vi.advanceTimersByTimeAsync(100);
    expect(downloads).toHaveBeenCalledWith('file-7', USER);
    expect(frames(FakeSocket.last())).toContain(`audio ${PCM.length}`);
    answer(FakeSocket.last(), 'From the service');
    await vi.runAllTimersAsync();
    await done;
    const [row] = rows();
    expect(row).toMatchObject({ formatted_text: 'From the service', audio_file_path: `audio/${USER}/file-7.wav`, audio_size_bytes: 500, audio_expires_at: '2026-02-01 00:00:00' });
    expect(db.audio.get(row.id)).toEqual(PCM);
  });

  it.each([
    ['no local file and no service path', `local://${OLD}`, null],
    ['a service file that is not 16 kHz mono PCM', 'audio/u/file-8.wav', pcmToWav(Uint8Array.from(PCM), 44100)],
  ])('shows "No audio available for retry" for %s', async (_name, path, served) => {
    if (served) service.on('GET /storage/audio/file-8/download', () => new Response(served, { status: 200 }));
    db.transcriptions.set(OLD, failedRecord({ audio_file_path: path }));
    await runner.retry(OLD, path);
    expect(dialogs).toEqual(['loading 0/3', 'error 0/3 common:transcription.noAudioRetry']);
    expect(FakeSocket.instances).toEqual([]);
  });

  it('gives up after three refused connections', async () => {
    serverAccepts = false;
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.runAllTimersAsync();
    await done;
    expect(dialogs).toEqual(['loading 0/3', 'connecting 1/3', 'connecting 2/3', 'connecting 3/3', 'error 3/3 home:connection.couldNotConnect']);
    expect(rows()).toMatchObject([{ id: OLD, status: 'failed' }]);
  });

  it('gives up after three silent attempts, each sending the recording again', async () => {
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.runAllTimersAsync();
    await done;
    expect(dialogs).toEqual([
      'loading 0/3', 'connecting 1/3', 'transcribing 1/3', 'connecting 2/3', 'transcribing 2/3', 'connecting 3/3', 'transcribing 3/3',
      'error 3/3 common:transcription.retryFailed',
    ]);
    expect(frames(FakeSocket.last()).filter((frame) => frame === `audio ${PCM.length}`)).toHaveLength(3);
    // A result after the end changes nothing.
    answer(FakeSocket.last(), 'Too late');
    await vi.runAllTimersAsync();
    expect(rows()).toMatchObject([{ id: OLD, status: 'failed' }]);
  });

  it('completes with a late result of the first attempt, making one record only', async () => {
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.advanceTimersByTimeAsync(100 + 10_000 + 1000 + 100);
    expect(dialogs.at(-1)).toBe('transcribing 2/3');
    answer(FakeSocket.last(), 'First answer');
    answer(FakeSocket.last(), 'Second answer');
    await vi.runAllTimersAsync();
    await done;
    expect(rows().map((row) => row.formatted_text)).toEqual(['First answer']);
    expect(dialogs.slice(-2)).toEqual(['success 2/3', 'closed']);
  });

  it('reopens the running retry\'s dialog at a second Retry, and its next step after a close', async () => {
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.advanceTimersByTimeAsync(100);
    runner.closeDialog();
    await runner.retry(OLD, `local://${OLD}`);
    expect(dialogs.slice(-2)).toEqual(['closed', 'transcribing 1/3']);
    expect(FakeSocket.instances).toHaveLength(1);
    runner.closeDialog();
    await vi.advanceTimersByTimeAsync(10_000 + 1000 + 100);
    expect(dialogs.slice(dialogs.lastIndexOf('closed'))).toEqual(['closed', 'connecting 2/3', 'transcribing 2/3']);
    answer(FakeSocket.last(), 'Done');
    await vi.runAllTimersAsync();
    await done;
  });

  it('leaves a dictation\'s result to the dictation while it runs', async () => {
    db.transcriptions.set(OLD, failedRecord());
    db.audio.set(OLD, PCM);
    const dictation = createWebTranscriptionPath({
      ...home.deps,
      socket: { connectAndWait: async () => true, sendConfig: () => true, sendAudioChunk: () => true, stop: () => true, disconnect: () => {} },
      saveFailedRecording: () => {},
    });
    await dictation.endRecording({ audioData: new Float32Array(16000), durationMs: 1000, sampleRate: 16000 });
    const done = runner.retry(OLD, `local://${OLD}`);
    await vi.advanceTimersByTimeAsync(100);
    const handled = dictation.handleResults([{ text: 'Dictated', isFinal: true, timestamp: 1 }]);
    await vi.advanceTimersByTimeAsync(2000);
    await handled;
    expect(dialogs.at(-1)).toBe('transcribing 1/3');
    answer(FakeSocket.last(), 'Retried');
    await vi.runAllTimersAsync();
    await done;
    expect(rows().map((row) => [row.formatted_text, row.duration_seconds]).sort()).toEqual([['Dictated', 1], ['Retried', 2]]);
    // The dictation's recording went up for its own record only.
    expect(service.count('POST /storage/audio')).toBe(1);
    expect(home.log.filter((line) => line.startsWith('processing'))).toEqual(['processing false']);
  });
});
