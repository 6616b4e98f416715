import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { StorageClient } from '../../api/storage';
import { float32ToPcm16, pcmToWav, wavToPcm } from '../../lib/audio/pcm';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveDatabase } from '../../test/fakeDesktop';
import { FakeService, json } from '../../test/fakeService';
import { downloadHistoryAudio, saveFailedRecording } from './failedRecordings';
import { keyT, serveStorage, USER } from './homeTestDeps';

let desktop: FakeDesktop;
let service: FakeService;
let db: FakeDatabase;
let log: string[];

const samples = Float32Array.from([0, 0.5, -0.5, 1, -1, 0.25]);
const entry = { audioData: samples, durationMs: 1600, sampleRate: 16000 };

beforeEach(() => {
  desktop = installFakeDesktop();
  db = serveDatabase(desktop);
  service = new FakeService();
  serveStorage(service);
  log = [];
  vi.spyOn(console, 'log').mockImplementation((...args) => void log.push(args.join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...args) => void log.push(args.map(String).join(' ')));
  vi.spyOn(console, 'error').mockImplementation((...args) => void log.push(args.map(String).join(' ')));
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const settle = () => vi.waitFor(() => expect(log.some((line) => /uploaded|upload failed|setAudioExpiration/.test(line))).toBe(true));

describe('saveFailedRecording', () => {
  it('stores the PCM under the new id, saves the failed record, then uploads and sets the expiry', async () => {
    const refreshes = vi.fn();
    const id = await saveFailedRecording(entry, { userId: USER, retention: { audio_retention: '1w', text_retention: 'never' }, raiseRefresh: refreshes });
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(db.audio.get(id!)).toEqual(Array.from(new Uint8Array(float32ToPcm16(samples))));
    expect(db.transcriptions.get(id!)).toMatchObject({
      user_id: USER,
      raw_text: '',
      formatted_text: '',
      duration_seconds: 2,
      status: 'failed',
    });
    expect(refreshes).toHaveBeenCalledTimes(1);
    await settle();
    // The upload's answer replaces the local path; the file stays for a retry.
    await vi.waitFor(() => expect(db.transcriptions.get(id!)?.audio_file_path).toBe(`audio/${USER}/file-1.wav`));
    expect(db.transcriptions.get(id!)?.audio_size_bytes).toBe(1001);
    expect(db.audio.has(id!)).toBe(true);
    expect(log.filter((line) => line.startsWith('[Failed Transcription]'))).toEqual([
      `[Failed Transcription] Audio saved locally: /home/user/.local/share/voxlane/audio/${id}.pcm`,
      `[Failed Transcription] Saved locally: ${id}`,
      `[Failed Transcription] Audio also uploaded to server: audio/${USER}/file-1.wav`,
    ]);
  });

  it.each([
    ['the audio store fails: no record, no upload', 'db_save_audio_locally', 0, 0],
    ['the record fails: no upload, and the audio does not stay behind without its record', 'db_save_transcription', 0, 0],
  ])('%s; the user hears why', async (_name, failing, audioFiles, uploads) => {
    db.failing.add(failing);
    const refreshes = vi.fn();
    const causes: string[] = [];
    const context = { userId: USER, retention: { audio_retention: '14d', text_retention: 'never' }, raiseRefresh: refreshes, onSaveFailed: (cause: string) => void causes.push(cause) };
    expect(await saveFailedRecording(entry, context)).toBeNull();
    expect(causes).toHaveLength(1);
    expect(causes[0]).not.toBe('');
    expect(db.transcriptions.size).toBe(0);
    expect(db.audio.size).toBe(audioFiles);
    expect(refreshes).not.toHaveBeenCalled();
    expect(service.count('POST /storage/audio')).toBe(uploads);
    expect(log.at(-1)).toMatch(/^\[Failed Transcription\] Save failed:/);
  });

  it('keeps the local path when the upload fails', async () => {
    service.on('POST /storage/audio', json(500, { detail: 'down' }));
    const id = await saveFailedRecording(entry, { userId: USER, retention: { audio_retention: '0', text_retention: 'never' }, raiseRefresh: () => {} });
    await settle();
    expect(db.transcriptions.get(id!)?.audio_file_path).toBe(`local://${id}`);
    expect(log.at(-1)).toMatch(/^\[Failed Transcription\] Server upload failed \(local audio available for retry\):/);
  });
});

describe('WAV bytes', () => {
  const pcm = Uint8Array.from({ length: 10 }, (_, i) => i * 25);

  it('puts the 44-byte header in front of the PCM, every field as stored', () => {
    const wav = pcmToWav(pcm);
    const view = new DataView(wav.buffer);
    const tag = (at: number) => String.fromCharCode(...wav.subarray(at, at + 4));
    expect([tag(0), view.getUint32(4, true), tag(8), tag(12), view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true),
      view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true), tag(36), view.getUint32(40, true)])
      .toEqual(['RIFF', 46, 'WAVE', 'fmt ', 16, 1, 1, 16000, 32000, 2, 16, 'data', 10]);
    expect(wav.length).toBe(54);
    expect(Array.from(wav.subarray(44))).toEqual(Array.from(pcm));
  });

  // A WAV with an extra chunk before "data", and forms that are not what the service is sent.
  const withChunk = (format: { rate?: number; channels?: number; bits?: number; tag?: number } = {}) => {
    const wav = pcmToWav(pcm, format.rate ?? 16000);
    const view = new DataView(wav.buffer);
    if (format.channels) view.setUint16(22, format.channels, true);
    if (format.bits) view.setUint16(34, format.bits, true);
    if (format.tag) view.setUint16(20, format.tag, true);
    const list = new Uint8Array([...'LIST'].map((c) => c.charCodeAt(0)).concat([3, 0, 0, 0, 1, 2, 3, 0]));
    return Uint8Array.from([...wav.subarray(0, 36), ...list, ...wav.subarray(36)]);
  };

  it.each([
    ['a plain header', pcmToWav(pcm), Array.from(pcm)],
    ['a chunk before "data" (odd size, padded)', withChunk(), Array.from(pcm)],
    ['44.1 kHz', withChunk({ rate: 44100 }), null],
    ['stereo', withChunk({ channels: 2 }), null],
    ['8-bit', withChunk({ bits: 8 }), null],
    ['not PCM', withChunk({ tag: 3 }), null],
    ['not a WAV at all', pcm, null],
  ])('takes the PCM out of %s', (_name, wav, expected) => {
    const out = wavToPcm(wav);
    expect(out && Array.from(out)).toEqual(expected);
  });
});

describe('downloadHistoryAudio', () => {
  const ID = '1a2b3c4d-5e6f-4a4a-9b9b-222233334444';
  let toasts: string[];
  const context = (userId: string | null = USER) => ({
    userId,
    t: keyT,
    sendToast: (type: string, message: string, description?: string) => void toasts.push(`${type} ${message} / ${description}`),
  });

  beforeEach(() => {
    toasts = [];
    desktop.respond('save_audio_to_downloads', () => null);
  });

  it('saves local PCM behind the header under "voxlane-" and the id\'s first 8 characters', async () => {
    db.audio.set(ID, [1, 2, 3, 4, 5, 6]);
    await downloadHistoryAudio(ID, `local://${ID}`, context());
    const [saved] = desktop.callsOf('save_audio_to_downloads');
    expect(saved.filename).toBe('voxlane-1a2b3c4d.wav');
    expect(saved.bytes).toEqual(Array.from(pcmToWav(Uint8Array.from([1, 2, 3, 4, 5, 6]))));
    expect((saved.bytes as number[]).length).toBe(6 + 44);
    expect(toasts).toEqual(['success transcription.audioDownloaded / transcription.audioSavedTo']);
  });

  it('saves a service file as it comes, fetched with the signed-in user\'s id', async () => {
    const file = [82, 73, 70, 70, 9, 8, 7];
    service.on('GET /storage/audio/file-9/download', () => new Response(Uint8Array.from(file), { status: 200 }));
    const asked = vi.spyOn(StorageClient.prototype, 'downloadAudio');
    await downloadHistoryAudio(ID, `audio/${USER}/file-9.wav`, context());
    expect(asked).toHaveBeenCalledWith('file-9', USER);
    expect(desktop.callsOf('save_audio_to_downloads')[0].bytes).toEqual(file);
    expect(toasts).toEqual(['success transcription.audioDownloaded / transcription.audioSavedTo']);
  });

  it.each([
    ['no local file', `local://${ID}`, () => {}, `Local audio file not found: ${ID}`],
    ['the native side refusing the name', `local://${ID}`,
      () => {
        db.audio.set(ID, [1]);
        desktop.script('save_audio_to_downloads', { error: 'Failed to save audio: not a plain file name' });
      },
      'Failed to save audio: not a plain file name'],
    ['the service failing', 'audio/u/file-1.wav', () => {}, 'Failed to download audio: 404 - {"detail":"Not Found"}'],
  ])('shows the failure as text: %s', async (_name, path, arrange, text) => {
    arrange();
    await downloadHistoryAudio(ID, path, context());
    expect(toasts).toEqual([`error transcription.error / ${text}`]);
    expect(log.at(-1)).toMatch(/^\[Download\] Failed:/);
  });
});
