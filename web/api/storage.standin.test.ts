// The audio storage client against the stand-in service.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { CLIENT_HEADER, StandinSession, digest } from '../test/standinSession';
import { encodeWav } from '../lib/audio/pcm';
import storageApi, { getStorageClient, uploadTranscriptionAudio, type StorageClient } from './storage';

let standin: StandinSession;
let storage: StorageClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  storage = getStorageClient({ baseUrl: standin.url });
});

const samples = Float32Array.from({ length: 1600 }, (_, i) => Math.sin(i / 10) * 0.5);

interface Part { kind: string; name: string; filename: string | null; type: string | null; value?: string; saved?: string }
const parts = async () => ((await standin.log()) as unknown as Part[]).filter((e) => e.kind === 'part');

it('uploads the form in order with its optional fields, and reads, downloads and deletes with the user id', async () => {
  const stored = await storage.uploadAudio(samples, standin.userId, { transcriptionId: 't-1', audioDurationMs: 0, privacyMode: true, sampleRate: 16000 });
  expect(stored).toMatchObject({ file_path: `audio/${standin.userId}/t-1.wav`, file_size_bytes: 44 + 3200 });
  const form = await parts();
  expect(form.map((p) => [p.name, p.filename, p.type, p.value])).toEqual([
    ['file', 'recording.wav', 'audio/wav', undefined],
    ['user_id', null, null, standin.userId],
    ['transcription_id', null, null, 't-1'],
    ['audio_duration_ms', null, null, '0'],
    ['privacy_mode', null, null, 'true'],
  ]);
  const wav = new Uint8Array(await encodeWav(samples, 16000).arrayBuffer());
  expect(new Uint8Array(readFileSync(form[0].saved!))).toEqual(wav);

  expect(await storage.getAudioInfo(stored.id)).toMatchObject({ is_expired: false, is_deleted: false });
  expect(await storage.isAudioAvailable('t-1')).toBe(true);
  expect(new Uint8Array(await storage.downloadAudio(stored.id, standin.userId))).toEqual(wav);
  expect(await storage.deleteAudio(stored.id, standin.userId)).toMatchObject({ success: true });
  expect(await storage.isAudioAvailable(stored.id)).toBe(false);

  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  const user = encodeURIComponent(standin.userId);
  expect(requests.map((r) => [r.method, r.path, r.query])).toEqual([
    ['POST', '/storage/audio', ''],
    ['GET', `/storage/audio/${stored.id}`, ''],
    ['GET', '/storage/audio/t-1', ''],
    ['GET', `/storage/audio/${stored.id}/download`, `user_id=${user}`],
    ['DELETE', `/storage/audio/${stored.id}`, `user_id=${user}`],
    ['GET', `/storage/audio/${stored.id}`, ''],
  ]);
  for (const r of requests) {
    expect([r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual([token, CLIENT_HEADER]);
    expect(r.contentType ?? '').not.toMatch(/json/);
  }
  expect(requests[0].contentType).toMatch(/^multipart\/form-data; boundary=/);
  expect((await standin.log()).filter((e) => e.kind === 'violation')).toEqual([]);
});

it('leaves out the optional fields; the shortcut defaults to "local-user" without a user id', async () => {
  await storage.uploadAudio(samples, 'user 1/ä&x');
  const uploaded = await uploadTranscriptionAudio(samples, '', {});
  expect(uploaded).toEqual({
    audioFilePath: 'audio/local-user/unknown.wav',
    audioSizeBytes: 3244,
    audioExpiresAt: null,
    audioFileId: expect.any(String),
  });
  const named = await storageApi.uploadTranscriptionAudio(samples, 't-9', { userId: standin.userId, audioDurationMs: 1500, sampleRate: 8000 });
  expect(named.audioFilePath).toBe(`audio/${standin.userId}/t-9.wav`);
  expect(named.audioSizeBytes).toBe(3244);
  const byUpload = (await parts()).reduce<string[][]>((all, p) => {
    if (p.name === 'file') all.push([]);
    all.at(-1)!.push(p.value === undefined ? p.name : `${p.name}=${p.value}`);
    return all;
  }, []);
  expect(byUpload).toEqual([
    ['file', 'user_id=user 1/ä&x', 'privacy_mode=false'],
    ['file', 'user_id=local-user', 'privacy_mode=false'],
    ['file', `user_id=${standin.userId}`, 'transcription_id=t-9', 'audio_duration_ms=1500', 'privacy_mode=false'],
  ]);
  // Another user's id is refused, and the id travels encoded.
  await expect(storage.downloadAudio(named.audioFileId, 'user 1/ä&x')).rejects.toThrow('Failed to download audio: 403 - {"detail":"Access denied"}');
  expect((await standin.requests()).at(-1)!.query).toBe('user_id=user+1%2F%C3%A4%26x');
});

it.each([
  ['upload', 'upload', { status: 413, body: 'Request Entity Too Large' }, () => storage.uploadAudio(samples, 'u'), 'Failed to upload audio: 413 - Request Entity Too Large'],
  ['info', 'audio-info', { status: 404, body: { detail: 'Audio file not found' } }, () => storage.getAudioInfo('x'), 'Failed to get audio info: 404 - {"detail":"Audio file not found"}'],
  ['download', 'audio-download', { status: 500, body: '' }, () => storage.downloadAudio('x', 'u'), 'Failed to download audio: 500 - '],
  ['delete', 'audio-delete', { status: 401, body: { detail: 'Invalid or expired token' } }, () => storage.deleteAudio('x', 'u'),
    'Failed to delete audio: 401 - {"detail":"Invalid or expired token"}'],
])('a failed %s gives its message with the status and body, without a retry', async (_name, route, behaviour, run, message) => {
  await standin.setScenario({ [route]: { default: behaviour } });
  await expect(run()).rejects.toThrow(message);
  expect(await standin.requests()).toHaveLength(1);
});

it('takes a deletion answered 204 or with an empty 200 as success', async () => {
  const { id } = await storage.uploadAudio(samples, standin.userId);
  await standin.setScenario({ 'audio-delete': { attempts: [{ status: 204 }, { status: 200, body: '' }] } });
  await expect(storage.deleteAudio(id, standin.userId)).resolves.toBeNull();
  await expect(storage.deleteAudio(id, standin.userId)).resolves.toBeNull();
});

it('finds no audio for an expired or deleted file, an error or an unreachable service', async () => {
  await standin.setScenario({
    'audio-info': { attempts: [{ status: 200, body: { is_expired: true, is_deleted: false } }, { status: 200, body: { is_expired: false, is_deleted: true } }, { status: 500, body: 'x' }] },
  });
  expect([await storage.isAudioAvailable('a'), await storage.isAudioAvailable('b'), await storage.isAudioAvailable('c')]).toEqual([false, false, false]);
  expect(await getStorageClient({ baseUrl: 'http://127.0.0.1:1' }).isAudioAvailable('a')).toBe(false);
  await expect(getStorageClient().downloadAudio('a', 'u')).rejects.toBeInstanceOf(TypeError);
});
