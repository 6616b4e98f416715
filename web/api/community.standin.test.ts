// The community client against the stand-in service.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { ApiError, storedAccessToken } from './client';
import { CLIENT_HEADER, ERROR_BODIES, StandinSession, digest, sent } from '../test/standinSession';
import { CommunityApiError, getCommunityClient, type CommunityClient } from './community';

let standin: StandinSession;
let community: CommunityClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  community = getCommunityClient({ baseUrl: standin.url });
  community.setTokenGetter(storedAccessToken);
});

const picture = () => new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3])], { type: 'image/jpeg' });

it('sends every operation with its method, path and body; the picture only with the bearer', async () => {
  expect(await community.getProfile()).toBeNull();
  const joined = await community.joinCommunity('dana_42');
  expect(joined.profile).toMatchObject({ username: 'dana_42' });
  expect(await community.checkUsername('dana/42?x#y')).toEqual({ available: true });
  expect(await community.getProfile()).toMatchObject({ username: 'dana_42', position: 1 });
  expect(await community.syncStats(1234, 41.5)).toMatchObject({ total_words: 1234, new_position: 1 });
  expect(await community.getRankings()).toMatchObject({ rankings: [{ username: 'dana_42', total_words: 1234 }], user_position: 1 });
  expect(await community.toggleLike(joined.profile.id)).toEqual({ liked: true, total_likes: 1 });
  expect(await community.checkPositionChange()).toMatchObject({ position: 1 });
  expect(await community.uploadImage(picture())).toEqual({ image_url: expect.stringMatching(/\.jpg$/) });

  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  expect(requests.map(sent)).toEqual([
    ['GET', '/api/community/profile', '', undefined],
    ['POST', '/api/community/join', '', { username: 'dana_42' }],
    ['GET', '/api/community/check-username/dana%2F42%3Fx%23y', '', undefined],
    ['GET', '/api/community/profile', '', undefined],
    ['POST', '/api/community/sync-stats', '', { total_words: 1234, avg_wpm: 41.5 }],
    ['GET', '/api/community/rankings', '', undefined],
    ['POST', `/api/community/like/${encodeURIComponent(joined.profile.id)}`, '', undefined],
    ['GET', '/api/community/position-change', '', undefined],
    ['POST', '/api/community/upload-image', '', undefined],
  ]);
  const upload = requests.pop()!;
  for (const r of requests) {
    expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual(['application/json', token, CLIENT_HEADER]);
  }
  expect([upload.contentType, upload.authTokenSha256, upload.headers['x-voxlane-client']])
    .toEqual([expect.stringMatching(/^multipart\/form-data; boundary=/), token, undefined]);
});

it('sends no bearer until a getter is set', async () => {
  getCommunityClient({ baseUrl: standin.url });
  await expect(getCommunityClient().getRankings()).rejects.toMatchObject({ status: 401 });
  expect((await standin.requests())[0].authTokenSha256).toBeNull();
});

it('forms its details from the error bodies', async () => {
  const details = [
    'Transcription not found',
    '[{"loc":["body","id"],"msg":"required"}]',
    '{"code":"bad"}',
    '',
    '{"error":"bad","code":7}',
    'Bad Gateway',
    '',
  ];
  for (const [i, [name, status, body]] of ERROR_BODIES.entries()) {
    await standin.setScenario({ 'GET /api/community/rankings': { default: { status, body } } });
    const error = await community.getRankings().catch((e: unknown) => e);
    expect(error, name).toBeInstanceOf(CommunityApiError);
    expect(error, name).toMatchObject({ name: 'CommunityApiError', status, detail: details[i], message: `API Error ${status}: ${details[i]}` });
  }
});

it('gives null for the profile on any other status than 200, without a refresh', async () => {
  await community.joinCommunity('dana_42');
  await standin.setScenario({ 'GET /api/community/profile': { attempts: [{ status: 500, body: 'oops' }] } });
  expect(await community.getProfile()).toBeNull();
  await standin.setScenario({});
  await standin.expireAccess();
  await standin.mark();
  expect(await community.getProfile()).toBeNull();
  expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/community/profile']);
});

it('resends the same body and a new form after a refresh, and nothing after a failed one', async () => {
  await community.joinCommunity('dana_42');
  const before = await standin.accessToken();
  await standin.expireAccess();
  await standin.mark();
  await community.syncStats(99, 30);
  const middle = await standin.accessToken();
  await standin.expireAccess();
  await community.uploadImage(picture());
  const after = await standin.accessToken();
  const requests = await standin.requests();
  expect(requests.map((r) => [r.path, r.body === undefined ? r.length > 0 : JSON.parse(r.body), r.authTokenSha256])).toEqual([
    ['/api/community/sync-stats', { total_words: 99, avg_wpm: 30 }, digest(before)],
    ['/auth/refresh', expect.anything(), null],
    ['/api/community/sync-stats', { total_words: 99, avg_wpm: 30 }, digest(middle)],
    ['/api/community/upload-image', true, digest(middle)],
    ['/auth/refresh', expect.anything(), null],
    ['/api/community/upload-image', true, digest(after)],
  ]);
  expect(requests[3].length).toBe(requests[5].length);

  await standin.expireAccess();
  await standin.setScenario({ '/auth/refresh': { default: { status: 503, body: 'down' } } });
  await standin.mark();
  await expect(community.toggleLike('x')).rejects.toMatchObject({ status: 401, message: 'API Error 401: Invalid or expired token' });
  expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/community/like/x', '/auth/refresh']);
});

it('passes a network failure on unwrapped', async () => {
  const away = getCommunityClient({ baseUrl: 'http://127.0.0.1:1' });
  for (const run of [() => away.getProfile(), () => away.getRankings()]) {
    const error = await run().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(error).not.toBeInstanceOf(ApiError);
  }
});
