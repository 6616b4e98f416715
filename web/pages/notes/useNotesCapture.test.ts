// Voice-note capture against the fake desktop's in-memory database and a fake service behind the
// platform fetch, on a fake clock.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../../api/client';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveDatabase } from '../../test/fakeDesktop';
import { deferred, FakeService, json, type Arrived } from '../../test/fakeService';
import { createNotesCapture } from './useNotesCapture';

const NOW = new Date('2026-03-30T06:00:00.000Z');
const TEXTS: Record<string, string> = { 'toast.saved': 'Note saved', 'errors.saveFailed': 'Failed to save note' };

let desktop: FakeDesktop;
let db: FakeDatabase;
let service: FakeService;
let userId: string | undefined;

const capture = () => createNotesCapture({ userId: () => userId, translate: (key) => TEXTS[key] ?? key });
const notes = () => [...db.notes.values()].sort((a, b) => String(a.id).localeCompare(String(b.id)));
const toasts = () => desktop.emitted.filter((e) => e.event === 'overlay:toast').map((e) => [e.target, e.payload]);
const updates = () => desktop.emitted.filter((e) => e.event === 'notes-updated').map((e) => e.payload);
const posts = () => service.arrived.filter((r) => r.method === 'POST' && r.path === '/api/notes');
const accept = (request: Arrived) => json(200, { ...(request.body as object), is_deleted: false });

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  setApiBaseUrl('http://service.test');
  desktop = installFakeDesktop();
  db = serveDatabase(desktop);
  service = new FakeService().on('POST /api/notes', accept);
  userId = 'user-1';
});

afterEach(() => {
  service.stop();
  removeFakeDesktop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('createNotesCapture', () => {
  it('stores the note, offers it to the service, marks it synced, then confirms and announces it', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.123456789);
    const text = `${'word '.repeat(29)}words`.padEnd(150, '!');
    await capture().announce({ text, durationSeconds: 4.25 });

    const created = NOW.toISOString();
    expect(notes()).toEqual([
      {
        id: 'note_1774850400000_4fzzzxj',
        user_id: 'user-1',
        content: text,
        content_preview: `${text.slice(0, 100).trim()}...`,
        duration_seconds: 4.25,
        created_at: created,
        modified_at: created,
        synced_at: created,
        is_deleted: false,
      },
    ]);
    expect(posts().map((r) => r.body)).toEqual([
      { id: 'note_1774850400000_4fzzzxj', content: text, content_preview: notes()[0].content_preview, duration_seconds: 4.25, created_at: created },
    ]);
    expect(toasts()).toEqual([['overlay', { type: 'success', message: 'Note saved', duration: 2000 }]]);
    expect(updates()).toEqual([{ noteId: 'note_1774850400000_4fzzzxj' }]);
  });

  it('keeps two announcements that overlap, in the order they came', async () => {
    const held = deferred<Response>();
    service.on('POST /api/notes', (request) => (posts().length === 1 ? held.promise : accept(request)));
    const unit = capture();
    const first = unit.announce({ text: 'First thought.', durationSeconds: 2 });
    const second = unit.announce({ text: 'Second thought.', durationSeconds: 3 });
    await vi.waitFor(() => expect(posts()).toHaveLength(1));
    // The second waits for the first save to end.
    expect(notes().map((n) => n.content)).toEqual(['First thought.']);
    held.resolve(json(200, { is_deleted: false }));
    await Promise.all([first, second]);
    expect(posts().map((r) => (r.body as { content: string }).content)).toEqual(['First thought.', 'Second thought.']);
    expect(notes().map((n) => n.content).sort()).toEqual(['First thought.', 'Second thought.']);
    expect(updates()).toHaveLength(2);
    expect(toasts()).toHaveLength(2);
  });

  const same50 = 'A'.repeat(50);
  it.each<[string, [string, number][], number, number]>([
    ['the same text and duration right after', [[ 'Buy milk.', 1.5 ], [ 'Buy milk.', 1.5 ]], 0, 1],
    ['the same text and duration 1000 ms after', [[ 'Buy milk.', 1.5 ], [ 'Buy milk.', 1.5 ]], 1000, 1],
    ['the same text and duration 1001 ms after', [[ 'Buy milk.', 1.5 ], [ 'Buy milk.', 1.5 ]], 1001, 2],
    ['the same text with another duration', [[ 'Buy milk.', 1.5 ], [ 'Buy milk.', 1.6 ]], 0, 2],
    ['texts that share their first 50 characters', [[ `${same50} one`, 2 ], [ `${same50} two`, 2 ]], 0, 2],
  ])('%s gives the expected number of notes', async (_, announcements, gapMs, stored) => {
    const unit = capture();
    await unit.announce({ text: announcements[0][0], durationSeconds: announcements[0][1] });
    vi.setSystemTime(NOW.getTime() + gapMs);
    await unit.announce({ text: announcements[1][0], durationSeconds: announcements[1][1] });
    expect(notes()).toHaveLength(stored);
    expect(toasts()).toHaveLength(stored);
  });

  it('a repeat queued behind its own save is dropped once that save ends', async () => {
    const unit = capture();
    await Promise.all([0, 1, 2].map(() => unit.announce({ text: 'Call Ada.', durationSeconds: 1 })));
    expect(notes()).toHaveLength(1);
  });

  it('with the service down the note is stored unsynced and still confirmed', async () => {
    service.offline = true;
    await capture().announce({ text: 'Offline idea.', durationSeconds: 2 });
    expect(notes().map((n) => [n.content, n.synced_at])).toEqual([['Offline idea.', null]]);
    expect(toasts().map(([, toast]) => toast)).toEqual([{ type: 'success', message: 'Note saved', duration: 2000 }]);
    expect(updates()).toHaveLength(1);
  });

  it('a failed local save shows the error toast and offers nothing', async () => {
    db.failing.add('db_save_note');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await capture().announce({ text: 'Lost.', durationSeconds: 2 });
    expect(toasts()).toEqual([['overlay', { type: 'error', message: 'Failed to save note', duration: 3000 }]]);
    expect([posts().length, updates().length]).toEqual([0, 0]);
  });

  it('without a signed-in user nothing is stored or shown', async () => {
    userId = undefined;
    await capture().announce({ text: 'Nobody.', durationSeconds: 2 });
    expect([db.notes.size, desktop.emitted.length, service.arrived.length]).toEqual([0, 0, 0]);
  });
});
