// Reading a range's transcription records page by page from the stand-in service.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { StandinSession, digest } from '../../test/standinSession';
import { storedAccessToken } from '../../api/client';
import { TranscriptionsApiError, getTranscriptionsClient } from '../../api/transcriptions';
import { fetchTranscriptionsInRange } from './transcriptionsInRange';

let standin: StandinSession;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  getTranscriptionsClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
});

const HOUR = 3_600_000;
const NEWEST = Date.UTC(2026, 2, 10, 12);
// Record i is i hours older than the newest.
const record = (i: number, timestamp = new Date(NEWEST - i * HOUR).toISOString()) => ({
  id: `t${String(i).padStart(5, '0')}`,
  raw_text: 'raw',
  formatted_text: `Record ${i}.`,
  timestamp,
  duration_seconds: 2,
});
const ids = (records: { id: string }[]) => records.map((r) => r.id);
const hoursBack = (i: number) => new Date(NEWEST - i * HOUR);
const offsets = async () => (await standin.requests()).map((r) => r.query);
const pageQuery = (...offsets: number[]) => offsets.map((o) => `limit=500&offset=${o}`);

// A scripted page of the list route.
const listPage = (records: unknown[], has_more: boolean) => ({ status: 200, body: { transcriptions: records, has_more } });
const hours = (from: number, count: number) => Array.from({ length: count }, (_, k) => record(from + k));

describe('fetchTranscriptionsInRange', () => {
  it('takes the records of the range from the stored history, ends included, and stops at the page reaching past its start', async () => {
    await getTranscriptionsClient().syncTranscriptions(hours(0, 1600).map((r) => ({ ...r, source: 'desktop' as const })));
    await standin.mark();
    const got = await fetchTranscriptionsInRange('token', hoursBack(900), hoursBack(300));
    expect(ids(got)).toEqual(ids(hours(300, 601)));
    expect(await offsets()).toEqual(pageQuery(0, 500));
  });

  // [case, pages answered, requests made, hours kept] for a range of hours 10 down to 2000 back.
  const cases: [string, ReturnType<typeof listPage>[], number[], number[]][] = [
    ['an empty first page', [listPage([], true)], [0], []],
    ['has_more false ends after a full page', [listPage(hours(0, 500), false), listPage(hours(500, 500), true)], [0], [10, 499]],
    ['a short page ends even when has_more says otherwise', [listPage(hours(0, 499), true), listPage(hours(499, 1), false)], [0], [10, 498]],
    ['a page whose oldest lies before start ends it despite has_more', [listPage(hours(1600, 500), true)], [0], [1600, 2000]],
    ['full pages in range follow on', [listPage(hours(0, 500), true), listPage(hours(500, 500), true), listPage([], false)], [0, 500, 1000], [10, 999]],
  ];
  it.each(cases)('%s', async (_, attempts, requested, [first, last]) => {
    await standin.setScenario({ 'GET /api/transcriptions': { attempts } });
    await standin.mark();
    const got = await fetchTranscriptionsInRange('token', hoursBack(2000), hoursBack(10));
    expect(ids(got)).toEqual(ids(last >= first ? hours(first, last - first + 1) : []));
    expect(await offsets()).toEqual(pageQuery(...requested));
  });

  it('examines at most ten pages, the 5,000 most recent records', async () => {
    await standin.setScenario({ 'GET /api/transcriptions': { default: listPage(hours(0, 500), true) } });
    await standin.mark();
    const got = await fetchTranscriptionsInRange('token', hoursBack(2000), hoursBack(0));
    expect(got).toHaveLength(5000);
    expect(await offsets()).toEqual(pageQuery(0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500));
  });

  it('skips records whose timestamp does not parse, neither keeping them nor stopping on them', async () => {
    const page = [...hours(0, 497), record(9001, 'not a time'), record(9002, ''), record(9003, '2026-13-45T00:00:00Z')];
    await standin.setScenario({
      'GET /api/transcriptions': { attempts: [listPage(page, true), listPage(hours(497, 3), false)] },
    });
    await standin.mark();
    const got = await fetchTranscriptionsInRange('token', hoursBack(2000), hoursBack(0));
    expect(ids(got)).toEqual(ids(hours(0, 500)));
    expect(await offsets()).toEqual(pageQuery(0, 500));
  });

  it('passes a client error on and sends the stored token, not the one passed in', async () => {
    await standin.setScenario({
      'GET /api/transcriptions': { attempts: [listPage(hours(0, 500), true), { status: 503, body: { detail: 'Down for maintenance' } }] },
    });
    await standin.mark();
    const failure = fetchTranscriptionsInRange('a token from before the refresh', hoursBack(2000), hoursBack(0));
    await expect(failure).rejects.toThrow(new TranscriptionsApiError(503, 'Down for maintenance'));
    const token = digest(await standin.accessToken());
    expect((await standin.requests()).map((r) => r.authTokenSha256)).toEqual([token, token]);
  });
});
