// The transcription push and pull between the in-memory local database and the stand-in service.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { StandinSession } from '../../test/standinSession';
import { serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { storedAccessToken } from '../../api/client';
import { getTranscriptionsClient } from '../../api/transcriptions';
import { getTranscriptionsToSync, updateTranscriptionText, type Transcription } from '../db';
import { pullOneTranscription, pullTranscriptions, pushMarkedTranscriptions } from './transcriptionSync';
import { SYNC_OVERLAP_MS } from './syncCursor';

let standin: StandinSession;
let desktop: FakeDesktop;
let db: FakeDatabase;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  desktop = (globalThis as unknown as { window: { __VOXLANE__: FakeDesktop } }).window.__VOXLANE__;
  db = serveDatabase(desktop);
  getTranscriptionsClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
});

const user = () => standin.userId;
const local = (id: string, extra: Partial<Transcription> = {}): Transcription => ({
  id,
  user_id: user(),
  raw_text: `raw ${id}`,
  formatted_text: `Text ${id}.`,
  // Newest first by number: t0 is the newest.
  timestamp: new Date(Date.UTC(2026, 0, 1) - Number(id.replace(/\D/g, '') || 0) * 1000).toISOString(),
  ...extra,
});
const seed = (rows: Transcription[]) => rows.forEach((row) => db.commands.db_save_transcription({ transcription: row }));
// As a push that read the rows a moment after they were saved.
const markSyncedLater = (ids: string[]) =>
  db.commands.db_mark_transcriptions_synced({ userId: user(), ids, syncedAt: new Date(Date.now() + 1000).toISOString() });
const markedIds = async () => (await getTranscriptionsToSync(user(), 100_000)).map((row) => row.id);
const serviceData = async (): Promise<{ transcriptions: (Transcription & { updated_at: string })[] }> =>
  (await fetch(`${standin.url}/_standin/data?user_id=${user()}`)).json();
const batchSizes = async () =>
  (await standin.requests())
    .filter((r) => r.path === '/api/transcriptions/sync')
    .map((r) => JSON.parse(r.body!).transcriptions.length);
async function until(condition: () => Promise<boolean>) {
  for (const end = Date.now() + 10_000; Date.now() < end; await new Promise((r) => setTimeout(r, 10)))
    if (await condition()) return;
  throw new Error('the condition did not hold');
}

describe('push', () => {
  it('sends the marked rows in batches of 100 and marks what the service took', async () => {
    seed(Array.from({ length: 1234 }, (_, i) => local(`t${i}`)));
    // Rows the service already has and nobody changed stay here.
    seed([local('s1')]);
    markSyncedLater(['s1']);
    await standin.mark();

    const result = await pushMarkedTranscriptions(user());
    expect(result).toMatchObject({ synced: 1234, created: 1234, failed: 0, errors: [] });
    expect(await batchSizes()).toEqual([100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 34]);
    expect(await markedIds()).toEqual([]);
    expect((await serviceData()).transcriptions).toHaveLength(1234);
    expect(Date.parse(db.settings.get(`last_sync_timestamp_${user()}`)!)).not.toBeNaN();

    // Nothing changed: the next push sends nothing; an edit goes alone.
    await standin.mark();
    await updateTranscriptionText(user(), 't5', 'Edited five.');
    await pushMarkedTranscriptions(user());
    expect(await batchSizes()).toEqual([1]);
    expect((await serviceData()).transcriptions.find((t) => t.id === 't5')?.edited_text).toBe('Edited five.');
  }, 60_000);

  it('keeps a failed batch, and a row changed while its batch was on its way, for the next push', async () => {
    seed(Array.from({ length: 250 }, (_, i) => local(`t${i}`)));
    await standin.setScenario({
      'POST /api/transcriptions/sync': { attempts: [{ status: 200, delayMs: 300 }, { status: 500, body: { detail: 'down' } }] },
    });
    await standin.mark();
    const pushing = pushMarkedTranscriptions(user());
    await until(async () => (await standin.requests()).some((r) => r.path === '/api/transcriptions/sync'));
    await updateTranscriptionText(user(), 't3', 'Changed on the way.');
    const result = await pushing;

    expect(result).toMatchObject({ synced: 150, failed: 100, errors: ['API Error 500: down'] });
    const marked = await markedIds();
    expect(marked).toHaveLength(101);
    expect(marked).toContain('t3');
    expect(marked.filter((id) => Number(id.slice(1)) >= 100 && Number(id.slice(1)) < 200)).toHaveLength(100);

    await standin.setScenario({});
    await pushMarkedTranscriptions(user());
    expect(await markedIds()).toEqual([]);
    expect((await serviceData()).transcriptions.find((t) => t.id === 't3')?.edited_text).toBe('Changed on the way.');
  }, 60_000);
  it('leaves failed recordings marked and unsent, and still sends the rows after them', async () => {
    seed([local('t0'), local('t1', { status: 'failed', raw_text: '', formatted_text: '' }), local('t2')]);
    await standin.mark();
    const result = await pushMarkedTranscriptions(user());
    expect(result).toMatchObject({ synced: 2, failed: 0 });
    expect((await serviceData()).transcriptions.map((row) => row.id).sort()).toEqual(['t0', 't2']);
    expect(await markedIds()).toEqual(['t1']);
    await pullTranscriptions(user());
    expect((await getTranscriptionsToSync(user(), 10))[0]).toMatchObject({ id: 't1', status: 'failed' });
  });
});

describe('pull', () => {
  const client = () => getTranscriptionsClient();

  it('merges the service records: kept where the service lacks, untouched where marked, status dropped', async () => {
    seed([
      local('kept', { app_context: '{"app_name":"code"}', edited_text: 'Mine.', status: 'failed', paste_count: 2 }),
      local('marked', { formatted_text: 'Local unsent.' }),
    ]);
    markSyncedLater(['kept']);
    for (const id of ['kept', 'marked', 'new'])
      await client().createTranscription({ id, raw_text: `service ${id}`, formatted_text: `Service ${id}.`, timestamp: local(id).timestamp, source: 'desktop' });
    await standin.mark();

    const result = await pullTranscriptions(user());
    expect(result).toMatchObject({ pulled: 3, saved: 3, failed: 0 });
    const row = (id: string) => db.transcriptions.get(id)!;
    expect(row('kept')).toMatchObject({
      formatted_text: 'Service kept.',
      app_context: '{"app_name":"code"}',
      edited_text: 'Mine.',
      paste_count: 0,
      status: null,
    });
    expect(row('marked').formatted_text).toBe('Local unsent.');
    expect(row('new')).toMatchObject({ formatted_text: 'Service new.', user_id: user() });
    expect(await markedIds()).toEqual(['marked']);
    expect(desktop.emitted).toContainEqual({ event: 'transcriptions:updated', payload: { count: 3 } });
  });

  it('asks from the last run start less two minutes, per user, and a change during a pull arrives next run', async () => {
    db.settings.set('last_pull_timestamp', '2030-01-01T00:00:00.000Z');
    // The service's clock runs 90 s behind ours: the overlap still covers what it stamps.
    await fetch(`${standin.url}/_standin/clock`, { method: 'POST', body: JSON.stringify({ offset_ms: -90_000 }) });
    // 'a' is the newest, on the first page; 100 older ones fill a second page.
    const older = Array.from({ length: 100 }, (_, i) => ({
      id: `o${i + 1}`, raw_text: 'o', formatted_text: 'O.', timestamp: local(`o${i + 1}`).timestamp, source: 'desktop' as const,
    }));
    await client().syncTranscriptions([{ id: 'a', raw_text: 'a', formatted_text: 'A.', timestamp: local('a').timestamp, source: 'desktop' }, ...older]);
    await standin.setScenario({ 'GET /api/transcriptions': { attempts: [{}, { status: 200, delayMs: 300 }] } });
    await standin.mark();
    const startedAt = Date.now();
    const pulling = pullTranscriptions(user());
    await until(async () => (await standin.requests()).filter((r) => r.path === '/api/transcriptions').length === 2);
    // Changed on the service after its page was read.
    await client().updateTranscription('a', { edited_text: 'Changed there.' });
    await pulling;
    expect(db.transcriptions.get('a')?.edited_text).toBeNull();
    // The old key without a user id is ignored: the first run asks for everything.
    const [first] = (await standin.requests()).filter((r) => r.path === '/api/transcriptions');
    expect(first.query).toBe('limit=100&offset=0');
    const stored = Date.parse(db.settings.get(`last_pull_timestamp_${user()}`)!);
    expect(stored).toBeGreaterThanOrEqual(startedAt - 1000);

    await standin.mark();
    await pullTranscriptions(user());
    const [second] = (await standin.requests()).filter((r) => r.path === '/api/transcriptions');
    expect(new URLSearchParams(second.query).get('since')).toBe(new Date(stored - SYNC_OVERLAP_MS).toISOString());
    expect(db.transcriptions.get('a')?.edited_text).toBe('Changed there.');

    // Another user of the machine starts from nothing.
    const first2 = user();
    await standin.signIn('lee@example.com');
    await standin.mark();
    await pullTranscriptions(user());
    const [other] = (await standin.requests()).filter((r) => r.path === '/api/transcriptions');
    expect(other.query).toBe('limit=100&offset=0');
    expect(db.settings.has(`last_pull_timestamp_${first2}`)).toBe(true);
  });

  it('stores each page in one write; a record the database refuses fails alone', async () => {
    db.commands.db_save_transcription({ transcription: { ...local('taken'), user_id: 'someone-else' } });
    for (let i = 0; i < 150; i++)
      await client().createTranscription({ id: `p${i}`, raw_text: 'p', formatted_text: 'P.', timestamp: local(`p${i}`).timestamp, source: 'desktop' });
    await client().createTranscription({ id: 'taken', raw_text: 't', formatted_text: 'T.', timestamp: local('taken').timestamp, source: 'desktop' });
    const pages = () => desktop.callsOf('db_save_service_transcriptions').map((args) => (args.transcriptions as unknown[]).length);
    const before = pages().length;
    const result = await pullTranscriptions(user());
    expect(result).toMatchObject({ pulled: 151, saved: 150, failed: 1 });
    expect(result.errors).toEqual(['Failed to save taken: Failed to save transcription: a transcription with this id belongs to another user']);
    expect(pages().slice(before)).toEqual([100, 51]);
    expect(db.transcriptions.get('taken')!.user_id).toBe('someone-else');
  }, 60_000);

  it('a failing page keeps what came before and the old cursor', async () => {
    for (let i = 0; i < 250; i++)
      await client().createTranscription({ id: `p${i}`, raw_text: 'p', formatted_text: 'P.', timestamp: local(`p${i}`).timestamp, source: 'desktop' });
    await standin.setScenario({ 'GET /api/transcriptions': { attempts: [{}, {}, { status: 502, body: 'Bad Gateway' }] } });
    await expect(pullTranscriptions(user())).rejects.toThrow('API Error 502: Bad Gateway');
    expect(db.transcriptions.size).toBe(200);
    expect(db.settings.has(`last_pull_timestamp_${user()}`)).toBe(false);
  }, 60_000);

  it('fetches an announced record only when it is missing here', async () => {
    await client().createTranscription({ id: 'x', raw_text: 'x', formatted_text: 'X.', timestamp: local('x').timestamp, source: 'desktop' });
    seed([local('here')]);
    await standin.mark();
    expect(await pullOneTranscription(user(), 'here')).toBe(true);
    expect(await standin.requests()).toEqual([]);
    expect(await pullOneTranscription(user(), 'x')).toBe(true);
    expect(db.transcriptions.get('x')?.formatted_text).toBe('X.');
    expect(desktop.emitted).toContainEqual({ event: 'transcriptions:updated', payload: { id: 'x' } });
    expect(await pullOneTranscription(user(), 'nowhere')).toBe(false);
  });
});
