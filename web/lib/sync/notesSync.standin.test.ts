// The notes push and pull between the in-memory local database and the stand-in service.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { StandinSession } from '../../test/standinSession';
import { serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { storedAccessToken } from '../../api/client';
import { getNotesClient, type ServerNote } from '../../api/notes';
import type { Note } from '../db';
import { NOTE_SYNC_MAX_BYTES, mayReplace, noteTooLongToSync, pullOneNote, pullServiceNotes, pushChangedNotes } from './notesSync';

let standin: StandinSession;
let desktop: FakeDesktop;
let db: FakeDatabase;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  desktop = (globalThis as unknown as { window: { __VOXLANE__: FakeDesktop } }).window.__VOXLANE__;
  db = serveDatabase(desktop);
  getNotesClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
});

const user = () => standin.userId;
const note = (id: string, extra: Partial<Note> = {}): Note => ({
  id,
  user_id: standin?.userId ?? '',
  content: `Content ${id}`,
  content_preview: `Content ${id}`,
  duration_seconds: 2,
  created_at: '2026-01-01T10:00:00.000Z',
  modified_at: '2026-01-01T10:00:00.000Z',
  is_deleted: false,
  ...extra,
});
const seed = (...notes: Note[]) => notes.forEach((n) => db.commands.db_save_note({ note: n }));
const serviceNotes = async (): Promise<ServerNote[]> =>
  (await (await fetch(`${standin.url}/_standin/data?user_id=${user()}`)).json()).notes;
const calls = async () => (await standin.requests()).map((r) => `${r.method} ${r.path}`);

describe('push', () => {
  it.each([
    ['2 MiB of ASCII', 'a'.repeat(NOTE_SYNC_MAX_BYTES), false],
    ['one byte more', 'a'.repeat(NOTE_SYNC_MAX_BYTES + 1), true],
    ['2 MiB of two-byte letters', 'é'.repeat(NOTE_SYNC_MAX_BYTES / 2), false],
    ['one byte more of them', `${'é'.repeat(NOTE_SYNC_MAX_BYTES / 2)}a`, true],
    ['2 MiB of four-byte emoji', '😀'.repeat(NOTE_SYNC_MAX_BYTES / 4), false],
    ['one three-byte letter over', `${'😀'.repeat(NOTE_SYNC_MAX_BYTES / 4)}€`, true],
  ])('the limit is 2 MiB of UTF-8: %s is too long: %s', (_name, content, tooLong) => {
    expect(noteTooLongToSync(content)).toBe(tooLong);
  });

  it('keeps a note over the limit here, unsent and whole, and sends the others', async () => {
    const long = `${'é'.repeat(NOTE_SYNC_MAX_BYTES / 2)}!`;
    seed(note('long', { content: long, content_preview: 'é' }), note('short'));
    await standin.mark();
    expect(await pushChangedNotes(user())).toEqual({ processed: 2, failed: 0, tooLong: ['long'] });
    expect(await calls()).toEqual(['POST /api/notes']);
    expect((await serviceNotes()).map((n) => n.id)).toEqual(['short']);
    const kept = db.commands.db_get_note({ userId: user(), id: 'long' }) as Note;
    expect(kept.content).toBe(long);
    expect(kept.synced_at ?? null).toBeNull();
  });

  it('creates new notes, updates edited ones, deletes deleted ones, and marks each it sent', async () => {
    const synced = '2026-01-01 11:00:00';
    await getNotesClient().createNote(note('edited'));
    await getNotesClient().createNote(note('deleted'));
    seed(
      note('new'),
      note('edited', { content: 'Edited here', content_preview: 'Edited here', modified_at: '2026-01-01T12:00:00.000Z', synced_at: synced }),
      note('deleted', { is_deleted: true, modified_at: '2026-01-01T12:00:00.000Z', synced_at: synced }),
      note('same', { synced_at: synced }),
      note('never-sent-deleted', { is_deleted: true }),
    );
    await standin.mark();

    expect(await pushChangedNotes(user())).toEqual({ processed: 3, failed: 0, tooLong: [] });
    expect((await calls()).sort()).toEqual(['DELETE /api/notes/deleted', 'PATCH /api/notes/edited', 'POST /api/notes']);
    const [patch] = (await standin.requests()).filter((r) => r.method === 'PATCH');
    expect(JSON.parse(patch.body!)).toEqual({ content: 'Edited here', content_preview: 'Edited here' });
    const there = Object.fromEntries((await serviceNotes()).map((n) => [n.id, n]));
    expect(there.new).toMatchObject({ content: 'Content new' });
    expect(there.edited.content).toBe('Edited here');
    expect(there.deleted.is_deleted).toBe(true);
    expect(db.commands.db_get_changed_notes({ userId: user() })).toEqual([]);
    expect(db.settings.has(`notes_last_sync_timestamp_${user()}`)).toBe(true);
  });

  it('leaves a note the service refused for the next push, and a deletion the service never had counts as done', async () => {
    seed(note('refused'), note('gone', { is_deleted: true, modified_at: '2026-01-02T00:00:00.000Z', synced_at: '2026-01-01 11:00:00' }));
    await standin.setScenario({ 'POST /api/notes': { attempts: [{ status: 503, body: { detail: 'busy' } }] } });
    expect(await pushChangedNotes(user())).toEqual({ processed: 2, failed: 1, tooLong: [] });
    expect(db.commands.db_get_changed_notes({ userId: user() })).toMatchObject([{ id: 'refused' }]);
    expect(await pushChangedNotes(user())).toEqual({ processed: 1, failed: 0, tooLong: [] });
  });
});

describe('pull', () => {
  it('stores the service notes except over notes changed here, and never undeletes one deleted here', async () => {
    for (const id of ['plain', 'changed-here', 'deleted-here', 'new']) await getNotesClient().createNote(note(id, { content: `Service ${id}` }));
    seed(
      note('plain', { synced_at: '2026-01-01 11:00:00' }),
      note('changed-here', { content: 'Mine', modified_at: '2026-01-01T12:00:00.000Z', synced_at: '2026-01-01 11:00:00' }),
      note('deleted-here', { is_deleted: true, modified_at: '2026-01-01T10:30:00.000Z', synced_at: '2026-01-01 11:00:00' }),
    );
    expect(await pullServiceNotes(user())).toBe(2);
    const content = (id: string) => db.notes.get(id)!.content;
    expect([content('plain'), content('changed-here'), content('new')]).toEqual(['Service plain', 'Mine', 'Service new']);
    expect(db.notes.get('deleted-here')!.is_deleted).toBe(true);
    expect(db.notes.get('new')!.user_id).toBe(user());

    // Single notes follow the same rule.
    expect(await pullOneNote(user(), 'changed-here')).toBe(false);
    expect(await pullOneNote(user(), 'plain')).toBe(true);
    expect(await pullOneNote(user(), 'missing')).toBe(false);
  });

  it.each([
    ['no local note', null, false, true],
    ['an unchanged synced note', note('n', { synced_at: '2026-01-01 11:00:00' }), false, true],
    ['a note never synced', note('n'), false, false],
    ['a note edited after its sync', note('n', { modified_at: '2026-01-01T12:00:00Z', synced_at: '2026-01-01 11:00:00' }), false, false],
    ['a deletion here, the service not deleted', note('n', { is_deleted: true, modified_at: '2026-01-01 10:00:00', synced_at: '2026-01-01 11:00:00' }), false, false],
    ['a deletion here, the service deleted too', note('n', { is_deleted: true, modified_at: '2026-01-01 10:00:00', synced_at: '2026-01-01 11:00:00' }), true, true],
  ])('the service copy may replace %s: %s', (_, local, remoteDeleted, expected) => {
    const remote = { ...note('n'), is_deleted: remoteDeleted, duration_seconds: null } as ServerNote;
    expect(mayReplace(local as Note | null, remote)).toBe(expected);
  });
});
