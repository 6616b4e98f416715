import { describe, expect, it } from 'vitest';
import type { ServerNote } from '../../api/notes';
import type { Note } from '../desktopContract';
import { toLocalNote, toNoteSyncRecord } from './noteRecords';

const NOW = new Date('2026-03-29T01:30:00.000Z');

const note: Note = {
  id: 'note_1774000000000_abc1234',
  user_id: 'u1',
  content: 'Call Sam back\nabout the proposal',
  content_preview: 'Call Sam back about the proposal',
  duration_seconds: 3.2,
  created_at: '2026-03-28T10:00:00.000Z',
  modified_at: '2026-03-28T11:00:00.000Z',
  synced_at: '2026-03-28T11:00:01.000Z',
  is_deleted: false,
};

describe('toNoteSyncRecord', () => {
  it.each<[string, Note['duration_seconds'], number | null]>([
    ['a duration', 3.2, 3.2],
    ['a duration of 0', 0, 0],
    ['no duration', undefined, null],
    ['a null duration', null, null],
  ])('sends the six service fields of a note with %s', (_, duration, sent) => {
    expect(toNoteSyncRecord({ ...note, duration_seconds: duration, is_deleted: true })).toStrictEqual({
      id: note.id,
      content: note.content,
      content_preview: note.content_preview,
      duration_seconds: sent,
      created_at: note.created_at,
      modified_at: note.modified_at,
    });
  });
});

describe('toLocalNote', () => {
  const served: ServerNote = { ...toNoteSyncRecord(note), is_deleted: false };

  it.each<[string, Partial<ServerNote>, Partial<Note>]>([
    ['a duration', {}, { duration_seconds: 3.2 }],
    ['a duration of 0', { duration_seconds: 0 }, { duration_seconds: 0 }],
    ['a deleted note', { is_deleted: true }, { is_deleted: true, duration_seconds: 3.2 }],
  ])('stores %s for the unit user, synced now', (_, fields, stored) => {
    expect(toLocalNote({ ...served, ...fields }, 'u9', NOW)).toStrictEqual({
      ...note,
      user_id: 'u9',
      synced_at: '2026-03-29T01:30:00.000Z',
      ...stored,
    });
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['left out', undefined],
    ['a text', '3'],
  ])('leaves out a duration the service sends as %s', (_, duration) => {
    expect(toLocalNote({ ...served, duration_seconds: duration } as ServerNote, 'u1', NOW)).not.toHaveProperty('duration_seconds');
  });

  // The local database refuses such a note; the pull logs it and goes on.
  it('passes a missing preview or deletion flag on as missing', () => {
    const { content_preview: _preview, is_deleted: _deleted, ...partial } = served;
    const sent = JSON.parse(JSON.stringify(toLocalNote(partial as ServerNote, 'u1', NOW)));
    expect(sent).not.toHaveProperty('content_preview');
    expect(sent).not.toHaveProperty('is_deleted');
  });

  it('gives back the sent record when a note goes out and comes back', () => {
    const back = toLocalNote({ ...toNoteSyncRecord(note), is_deleted: false }, note.user_id, NOW);
    expect(back).toStrictEqual({ ...note, synced_at: NOW.toISOString() });
    expect(toNoteSyncRecord(back)).toStrictEqual(toNoteSyncRecord(note));
  });
});
