import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { FakeService } from '../../test/fakeService';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { commandsOf, homeDeps, serveDictationCommands, serveStorage, USER, type HomeLog } from './homeTestDeps';
import { createWebTranscriptionPath, type PendingAudioEntry, type WebPathSocket } from './webTranscriptionPath';
import type { TranscriptionEntry } from '../../lib/ws/useTranscriptionSocket';

let desktop: FakeDesktop;
let service: FakeService;
let db: FakeDatabase;
let home: HomeLog;

// Half a second at 16 kHz: 8000 samples, 16000 PCM bytes.
const recording = (durationMs = 500): PendingAudioEntry => ({
  audioData: new Float32Array((durationMs / 1000) * 16000).fill(0.25),
  durationMs,
  sampleRate: 16000,
});

const final = (text: string, timestamp = 1): TranscriptionEntry => ({ text, rawText: text.toLowerCase(), isFinal: true, timestamp });

type Connect = 'at once' | 'after the release' | 'never';

// The page's socket unit: each connection question answers as the case says; frames land in the log.
function socketFor(connect: Connect, options: { refuseAudio?: boolean } = {}) {
  let released = false;
  let releaseWaiters: (() => void)[] = [];
  const socket: WebPathSocket & { release(): void } = {
    connectAndWait: () => {
      if (connect === 'at once') return Promise.resolve(true);
      if (connect === 'never') return new Promise((resolve) => setTimeout(() => resolve(false), 4000));
      if (released) return Promise.resolve(true);
      return new Promise((resolve) => releaseWaiters.push(() => resolve(true)));
    },
    sendConfig: (config) => (home.log.push(`frame config ${Object.keys(config).join(',')}`), true),
    sendAudioChunk: (bytes) => {
      if (options.refuseAudio) return false;
      home.log.push(`frame audio ${bytes.byteLength}`);
      return true;
    },
    stop: () => (home.log.push('frame stop'), true),
    disconnect: () => home.log.push('disconnect'),
    release() {
      released = true;
      for (const wake of releaseWaiters) wake();
      releaseWaiters = [];
    },
  };
  return socket;
}

function makePath(socket: WebPathSocket) {
  return createWebTranscriptionPath({
    ...home.deps,
    socket,
    saveFailedRecording: (entry) => home.log.push(`failed record ${entry.durationMs} ms`),
  });
}

// The log without the history refreshes, whose moment depends on the upload's.
const timeline = () => home.log.filter((line) => line !== 'refresh');
const rows = () => [...db.transcriptions.values()];

beforeEach(() => {
  vi.useFakeTimers();
  desktop = installFakeDesktop();
  db = serveDictationCommands(desktop);
  service = new FakeService();
  serveStorage(service);
  home = homeDeps();
  vi.spyOn(console, "log").mockImplementation((...a) => { if (process.env.DBG) process.stderr.write(a.map(String).join(" ")+"\n"); });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const DONE = ['stats refresh', 'clipboard Hello world', 'state done', 'processing false', 'state hidden'];

describe('web transcription path', () => {
  it.each<[string, Connect, string[]]>([
    ['ready before the release: the context goes at the connection, the recording at the release', 'at once',
      ['frame config app_context,enhance', 'state processing', 'frame audio 16000', 'frame stop', ...DONE]],
    ['ready only after the release: the release connects and sends it all', 'after the release',
      ['state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop', ...DONE]],
  ])('%s', async (_name, connect, expected) => {
    const socket = socketFor(connect);
    const path = makePath(socket);
    await path.startRecording();
    await vi.advanceTimersByTimeAsync(10);
    const ended = path.endRecording(recording());
    socket.release();
    await ended;
    const handled = path.handleResults([final('Hello world')]);
    await vi.runAllTimersAsync();
    await handled;

    expect(timeline()).toEqual(expected);
    expect(commandsOf(desktop, ['get_captured_context', 'restore_focus_smart', 'check_permissions', 'type_text', 'clear_saved_focus'])).toEqual([
      'get_captured_context', 'restore_focus_smart', 'check_permissions', 'type_text Hello world', 'clear_saved_focus',
    ]);
    // The row has the recording's own duration, its context, and the uploaded audio's place.
    const [row] = rows();
    expect(row).toMatchObject({
      user_id: USER,
      raw_text: 'hello world',
      formatted_text: 'Hello world',
      duration_seconds: 0.5,
      app_context: JSON.stringify({ app_name: 'Editor', app_id: 'gedit' }),
      audio_file_path: `audio/${USER}/file-1.wav`,
      audio_size_bytes: 1001,
    });
    expect(home.log).toContain('refresh');
    expect(service.count('POST /storage/audio')).toBe(1);
    expect(service.arrived.filter((r) => r.path === '/api/transcriptions').map((r) => r.body)).toEqual([
      expect.objectContaining({ id: row.id, audio_file_path: `audio/${USER}/file-1.wav`, source: 'desktop' }),
    ]);
  });

  it.each<[string, Connect, { refuseAudio?: boolean }, string[]]>([
    ['never connecting', 'never', {},
      ['state processing', 'sound error', 'state hidden', 'toast error connection.failed / connection.couldNotConnect', 'processing false', 'failed record 500 ms']],
    ['a send that is refused', 'at once', { refuseAudio: true },
      ['frame config app_context,enhance', 'state processing', 'sound error', 'state hidden', 'toast error connection.sendFailed / connection.couldNotSend', 'processing false', 'failed record 500 ms']],
  ])('a failed hand-over, %s, stores the recording as a failed record at once', async (_name, connect, options, expected) => {
    const path = makePath(socketFor(connect, options));
    await path.startRecording();
    await vi.advanceTimersByTimeAsync(10);
    const ended = path.endRecording(recording());
    await vi.advanceTimersByTimeAsync(5000);
    await ended;
    // No timer of the hand-over is left to fire.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(timeline()).toEqual(expected);
    expect(rows()).toEqual([]);
  });

  it('ignores a blank final and gives up after 30 s with the three toasts; a result at 40 s is still stored and typed', async () => {
    const path = makePath(socketFor('at once'));
    await path.endRecording(recording());
    await path.handleResults([{ text: '   ', isFinal: true, timestamp: 1 }]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(timeline()).toEqual([
      'state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop',
      'toast info recording.processing / recording.processingWait',
      'toast info recording.takingLonger / recording.checkHistory',
      'processing false', 'state hidden',
      'toast info recording.inProgress / recording.checkHistoryLater',
    ]);
    home.log.length = 0;
    await vi.advanceTimersByTimeAsync(10_000);
    const handled = path.handleResults([{ text: '   ', isFinal: true, timestamp: 1 }, final('Hello world', 2)]);
    await vi.runAllTimersAsync();
    await handled;
    expect(timeline()).toEqual(DONE);
    expect(rows()).toMatchObject([{ formatted_text: 'Hello world', duration_seconds: 0.5 }]);
    expect(commandsOf(desktop, ['type_text'])).toEqual(['type_text Hello world']);
  });

  it('stores a given-up recording as failed at the next hand-over, which takes a fresh connection and its own result', async () => {
    const path = makePath(socketFor('at once'));
    await path.endRecording(recording(500));
    await vi.advanceTimersByTimeAsync(30_000);
    home.log.length = 0;
    await path.startRecording();
    await vi.advanceTimersByTimeAsync(10);
    await path.endRecording(recording(1500));
    const handled = path.handleResults([final('Second one', 5)]);
    await vi.runAllTimersAsync();
    await handled;
    expect(timeline()).toEqual([
      'frame config app_context,enhance',
      'state processing', 'failed record 500 ms', 'disconnect',
      'frame config app_context,enhance', 'frame audio 48000', 'frame stop',
      'stats refresh', 'clipboard Second one', 'state done', 'processing false', 'state hidden',
    ]);
    expect(rows()).toMatchObject([{ formatted_text: 'Second one', duration_seconds: 1.5 }]);
    // The same final handed in again is handled once.
    await path.handleResults([final('Second one', 5)]);
    expect(rows()).toHaveLength(1);
  });

  it.each<[string, (desktop: FakeDesktop, db: FakeDatabase, home: HomeLog) => void, string[], string[], number]>([
    ['no user: the handling ends, told as the native path tells it', (_d, _db, h) => void (h.state.userId = null),
      ['state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop', 'processing false', 'sound error', 'state hidden',
        'toast error common:toast.historySaveFailed / Not signed in'], [], 0],
    ['the accessibility permission missing: stored and in the clipboard, not typed',
      (d) => d.respond('check_permissions', () => ({ accessibility_granted: false, microphone_granted: true })),
      ['state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop', 'stats refresh', 'clipboard Hello world',
        'toast warning permissions.accessibilityRequired / permissions.grantAccess', 'processing false', 'state hidden'],
      ['check_permissions', 'request_permissions'], 1],
    ['type_text failing: the clipboard toast, then done', (d) => d.respond('type_text', () => ({ success: false, chars_inserted: 0, error: 'no focus' })),
      ['state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop', 'stats refresh', 'clipboard Hello world',
        'toast info clipboard.savedTitle / clipboard.pasteHint', 'state done', 'processing false', 'state hidden'],
      ['check_permissions', 'type_text Hello world'], 1],
  ])('%s', async (_name, arrange, expected, commands, rowCount) => {
    arrange(desktop, db, home);
    const path = makePath(socketFor('at once'));
    await path.endRecording(recording());
    const handled = path.handleResults([final('Hello world')]);
    await vi.runAllTimersAsync();
    await handled;
    expect(timeline()).toEqual(expected);
    expect(commandsOf(desktop, ['check_permissions', 'request_permissions', 'type_text'])).toEqual(commands);
    expect(rows()).toHaveLength(rowCount);
  });

  const SAVE_FAILED = 'toast error common:toast.historySaveFailed / Failed to acquire database lock: poisoned lock: another task failed inside';

  it.each<[string, (desktop: FakeDesktop) => void, string[]]>([
    ['typed', () => {}, [SAVE_FAILED, 'clipboard Hello world', 'state done', 'processing false', 'state hidden']],
    ['left for the paste hotkey when typing fails', (d) => d.respond('type_text', () => ({ success: false, chars_inserted: 0, error: 'no focus' })),
      [SAVE_FAILED, 'clipboard Hello world', 'toast info clipboard.savedTitle / clipboard.pasteHint', 'state done', 'processing false', 'state hidden']],
  ])('a failed save tells its reason and the text is still %s; nothing that needs the row follows', async (_name, arrange, expected) => {
    db.failing.add('db_save_transcription');
    arrange(desktop);
    // Even a user who keeps no text: no deletion is scheduled for the row that is not there.
    home.state.retention = { audio_retention: '14', text_retention: '0' };
    const path = makePath(socketFor('at once'));
    await path.endRecording(recording());
    const handled = path.handleResults([final('Hello world')]);
    await vi.runAllTimersAsync();
    await handled;

    expect(timeline()).toEqual(['state processing', 'frame config app_context,enhance', 'frame audio 16000', 'frame stop', ...expected]);
    expect(commandsOf(desktop, ['restore_focus_smart', 'check_permissions', 'type_text', 'clear_saved_focus', 'db_delete_transcription'])).toEqual([
      'restore_focus_smart', 'check_permissions', 'type_text Hello world', 'clear_saved_focus',
    ]);
    expect(rows()).toEqual([]);
    // No statistics, no upload of the recording, no service copy of a row that does not exist here.
    expect(service.count('POST /storage/audio')).toBe(0);
    expect(service.count('POST /api/transcriptions')).toBe(0);
    expect(home.log).not.toContain('sound error');
  });

  it('keeps no text with text retention "0": no service copy, the local row gone 2 s later', async () => {
    home.state.retention = { audio_retention: '0', text_retention: '0' };
    const path = makePath(socketFor('at once'));
    await path.endRecording(recording());
    const handled = path.handleResults([final('Hello world')]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(rows()).toHaveLength(1);
    await vi.runAllTimersAsync();
    await handled;
    expect(rows()).toEqual([]);
    expect(service.count('POST /api/transcriptions')).toBe(0);
    // The upload still goes, in privacy mode, so the service keeps no audio either.
    expect(service.count('POST /storage/audio')).toBe(1);
  });
});
