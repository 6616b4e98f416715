// The transcriptions client and its on-demand form against the stand-in service.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLIENT_HEADER, ERROR_BODIES, SHARED_DETAILS, StandinSession, digest, sent } from '../test/standinSession';
import { storedAccessToken } from './client';
import {
  TranscriptionsApiError,
  TranscriptionsClient,
  getTranscriptionsClient,
  syncTranscriptionToServer,
  type TranscriptionSyncRecord,
} from './transcriptions';

let standin: StandinSession;
let client: TranscriptionsClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  client = getTranscriptionsClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
});

const record = (id: string, extra: Partial<TranscriptionSyncRecord> = {}): TranscriptionSyncRecord => ({
  id,
  raw_text: `raw ${id}`,
  formatted_text: `Text ${id}.`,
  timestamp: '2026-03-07T10:00:00+01:00',
  duration_seconds: 2.5,
  source: 'desktop',
  ...extra,
});

describe('TranscriptionsClient', () => {
  it('sends every operation with its method, path, query, body and headers', async () => {
    const since = '2026-03-07T10:00:00+01:00';
    const steps: [string, () => Promise<unknown>, string, string, string, unknown][] = [
      ['create', () => client.createTranscription(record('t1')), 'POST', '/api/transcriptions', '', record('t1')],
      ['list with 0', () => client.listTranscriptions({ limit: 100, offset: 0, since: '' }), 'GET', '/api/transcriptions', 'limit=100&offset=0', undefined],
      ['list since', () => client.listTranscriptions({ since }), 'GET', '/api/transcriptions', `since=${encodeURIComponent(since)}`, undefined],
      ['list bare', () => client.listTranscriptions(), 'GET', '/api/transcriptions', '', undefined],
      ['get', () => client.getTranscription('t1'), 'GET', '/api/transcriptions/t1', '', undefined],
      ['update', () => client.updateTranscription('t1', { edited_text: 'Edited.' }), 'PATCH', '/api/transcriptions/t1', '', { edited_text: 'Edited.' }],
      ['sync', () => client.syncTranscriptions([record('t2')]), 'POST', '/api/transcriptions/sync', '', { transcriptions: [record('t2')] }],
      ['delete', () => client.deleteTranscription('t1'), 'DELETE', '/api/transcriptions/t1', '', undefined],
    ];
    const answers = [];
    for (const [, run] of steps) answers.push(await run());
    expect(answers[0]).toMatchObject({ id: 't1', formatted_text: 'Text t1.' });
    expect(answers[1]).toMatchObject({ transcriptions: [{ id: 't1' }], has_more: false });
    expect(answers[4]).toMatchObject({ id: 't1', created_at: expect.any(String) });
    expect(answers[6]).toMatchObject({ synced: 1, created: 1, failed: 0 });

    const token = digest(await standin.accessToken());
    const requests = await standin.requests();
    expect(requests.map(sent))
      .toEqual(steps.map(([, , method, path, query, body]) => [method, path, query, body]));
    for (const r of requests) {
      expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client'], r.headers['x-team-id']])
        .toEqual(['application/json', token, CLIENT_HEADER, undefined]);
    }
  });

  it('encodes an id as one path segment', async () => {
    await expect(client.getTranscription('a/../b?c')).rejects.toMatchObject({ status: 404 });
    expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/transcriptions/a%2F..%2Fb%3Fc']);
  });

  it('takes a deletion answered 204 or with an empty 200 as success, other empty answers still fail', async () => {
    await standin.setScenario({
      'DELETE /api/transcriptions/:id': { attempts: [{ status: 204 }, { status: 200, body: '' }] },
      'GET /api/transcriptions/:id': { attempts: [{ status: 200, body: '' }] },
    });
    await expect(client.deleteTranscription('a')).resolves.toBeNull();
    await expect(client.deleteTranscription('b')).resolves.toBeNull();
    await expect(client.getTranscription('c')).rejects.toThrow(SyntaxError);
  });
});

describe('error answers', () => {
  const shared = [
    'Transcription not found',
    '{"detail":[{"loc":["body","id"],"msg":"required"}]}',
    '{"detail":{"code":"bad"}}',
    '',
    '{"error":"bad","code":7}',
    'Bad Gateway',
    '',
  ];

  it.each(ERROR_BODIES.map(([name, status, body], i) => [name, status, body, shared[i], SHARED_DETAILS[i]] as const))(
    '%s gives the shared client and the on-demand form their details',
    async (_name, status, body, sharedDetail, onDemandDetail) => {
      const { getTranscriptionsClient: getOnDemand } = await import('./transcriptionsOnDemand');
      const second = getOnDemand({ baseUrl: standin.url });
      await standin.setScenario({ 'GET /api/transcriptions/:id': { default: { status, body } } });
      for (const [run, detail] of [[() => client.getTranscription('x'), sharedDetail], [() => second.getTranscription('x'), onDemandDetail]] as const) {
        const error = await run().catch((e: unknown) => e);
        expect(error).toBeInstanceOf(TranscriptionsApiError);
        expect(error).toMatchObject({ name: 'TranscriptionsApiError', status, detail, message: `API Error ${status}: ${detail}` });
      }
    },
  );

  it('gives "Unknown error" for a body that cannot be read', async () => {
    const unreadable = new Response('x', { status: 503 });
    await unreadable.text();
    await expect(client.handleResponse(unreadable)).rejects.toMatchObject({ detail: 'Unknown error' });
  });
});

describe('401 handling', () => {
  it('refreshes once and resends with the new token', async () => {
    await client.createTranscription(record('t1'));
    const before = await standin.accessToken();
    await standin.expireAccess();
    await standin.mark();
    await expect(client.getTranscription('t1')).resolves.toMatchObject({ id: 't1' });
    const after = await standin.accessToken();
    expect(after).not.toBe(before);
    expect((await standin.requests()).map((r) => [r.method, r.path, r.authTokenSha256])).toEqual([
      ['GET', '/api/transcriptions/t1', digest(before)],
      ['POST', '/auth/refresh', null],
      ['GET', '/api/transcriptions/t1', digest(after)],
    ]);
  });

  it('does not resend when the refresh fails', async () => {
    await standin.expireAccess();
    await standin.setScenario({ '/auth/refresh': { default: { status: 503, body: 'down' } } });
    await standin.mark();
    await expect(client.listTranscriptions()).rejects.toMatchObject({ status: 401, detail: 'Invalid or expired token' });
    expect((await standin.requests()).map((r) => r.path)).toEqual(['/api/transcriptions', '/auth/refresh']);
  });

  it('lets two calls refused together share one refresh', async () => {
    await standin.expireAccess();
    await standin.mark();
    await Promise.all([client.listTranscriptions(), client.syncTranscriptions([record('p')])]);
    const paths = (await standin.requests()).map((r) => r.path);
    expect(paths.filter((p) => p === '/auth/refresh')).toHaveLength(1);
    expect(paths).toHaveLength(5);
  });
});

describe('syncTranscriptionToServer', () => {
  it('sends one record, logs, and answers null without rejecting when the service is away', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    try {
      await expect(syncTranscriptionToServer(record('s1'))).resolves.toMatchObject({ id: 's1' });
      expect(log).toHaveBeenCalledWith('[syncTranscriptionToServer] POSTing', { id: 's1', length: 8, source: 'desktop', baseUrl: standin.url });
      expect(log).toHaveBeenCalledWith('[syncTranscriptionToServer] OK', 's1');
      await expect(syncTranscriptionToServer(record('s2'), { baseUrl: 'http://127.0.0.1:1' })).resolves.toBeNull();
      expect(log).toHaveBeenLastCalledWith('[syncTranscriptionToServer] Failed to sync:', expect.any(String));
    } finally {
      log.mockRestore();
    }
  });
});

describe('the on-demand form', () => {
  it('deletes with the stored token, without client identification and without a refresh on 401', async () => {
    const { getTranscriptionsClient: getOnDemand } = await import('./transcriptionsOnDemand');
    const second = getOnDemand({ baseUrl: standin.url });
    await client.createTranscription(record('d1'));
    await standin.mark();
    await expect(second.deleteTranscription('d1')).resolves.toMatchObject({});
    await standin.expireAccess();
    await expect(second.deleteTranscription('d1')).rejects.toMatchObject({ status: 401 });
    const token = digest(await standin.accessToken());
    expect((await standin.requests()).map((r) => [r.method, r.path, r.authTokenSha256, r.headers['x-voxlane-client']])).toEqual([
      ['DELETE', '/api/transcriptions/d1', token, undefined],
      ['DELETE', '/api/transcriptions/d1', token, undefined],
    ]);
  });
});
