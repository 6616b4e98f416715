import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../test/fakeDesktop';
import * as bridge from './db';
import { db, generateNotePreview, getJsonSetting, type Note, type Transcription } from './db';

let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop();
});

afterEach(() => {
  removeFakeDesktop();
});

const transcription = { id: 't1', user_id: 'u1', raw_text: 'r', formatted_text: 'f', timestamp: '2026-01-01T00:00:00Z', duration_seconds: 2 } as Transcription;
const note = { id: 'n1', user_id: 'u1', content: 'c', content_preview: 'c', duration_seconds: 1, created_at: 'x', modified_at: 'x', is_deleted: false } as Note;

describe('the local database bridge', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['saveTranscription', () => db.saveTranscription(transcription), 'db_save_transcription', { transcription }],
    ['getTranscriptions, defaults', () => db.getTranscriptions('u1'), 'db_get_transcriptions', { userId: 'u1', limit: 100, offset: 0 }],
    ['getTranscriptions, null', () => db.getTranscriptions('u1', null, null), 'db_get_transcriptions', { userId: 'u1', limit: 100, offset: 0 }],
    ['getTranscriptions, 0 kept', () => db.getTranscriptions('u1', 0, 0), 'db_get_transcriptions', { userId: 'u1', limit: 0, offset: 0 }],
    ['getTranscriptions, given', () => db.getTranscriptions('u1', 20, 40), 'db_get_transcriptions', { userId: 'u1', limit: 20, offset: 40 }],
    ['getTranscription', () => db.getTranscription('u1', 't1'), 'db_get_transcription', { userId: 'u1', id: 't1' }],
    ['deleteTranscription', () => db.deleteTranscription('u1', '../t1'), 'db_delete_transcription', { userId: 'u1', id: '../t1' }],
    ['clearTranscriptions', () => db.clearTranscriptions('u1'), 'db_clear_transcriptions', { userId: 'u1' }],
    ['searchTranscriptions, default', () => db.searchTranscriptions('u1', 'q'), 'db_search_transcriptions', { userId: 'u1', query: 'q', limit: 50 }],
    ['searchTranscriptions, 0 kept', () => db.searchTranscriptions('u1', 'q', 0), 'db_search_transcriptions', { userId: 'u1', query: 'q', limit: 0 }],
    ['getSetting', () => db.getSetting('k'), 'db_get_setting', { key: 'k' }],
    ['setSetting', () => db.setSetting('k', 'v'), 'db_set_setting', { key: 'k', value: 'v' }],
    ['setJsonSetting', () => db.setJsonSetting('k', { a: [1, null], b: 'é' }), 'db_set_setting', { key: 'k', value: '{"a":[1,null],"b":"é"}' }],
    ['setJsonSetting, null', () => db.setJsonSetting('k', null), 'db_set_setting', { key: 'k', value: 'null' }],
    ['updateTranscriptionText', () => db.updateTranscriptionText('u1', 't1', ''), 'db_update_transcription_text', { userId: 'u1', id: 't1', editedText: '' }],
    ['updateTranscriptionPaste', () => db.updateTranscriptionPaste('u1', 't1'), 'db_update_transcription_paste', { userId: 'u1', id: 't1' }],
    ['setAudioExpiration, default', () => db.setAudioExpiration('u1', 't1', '/a/t1.pcm', 10), 'db_set_audio_expiration', { userId: 'u1', id: 't1', audioFilePath: '/a/t1.pcm', audioSizeBytes: 10, retentionDays: 14 }],
    ['setAudioExpiration, 0 kept', () => db.setAudioExpiration('u1', 't1', 'p', 0, 0), 'db_set_audio_expiration', { userId: 'u1', id: 't1', audioFilePath: 'p', audioSizeBytes: 0, retentionDays: 0 }],
    ['saveNote', () => db.saveNote(note), 'db_save_note', { note }],
    ['getNotes, defaults', () => db.getNotes('u1'), 'db_get_notes', { userId: 'u1', limit: 100, includeDeleted: false }],
    ['getNotes, 0 and true', () => db.getNotes('u1', 0, true), 'db_get_notes', { userId: 'u1', limit: 0, includeDeleted: true }],
    ['getNotes, null', () => db.getNotes('u1', null, null), 'db_get_notes', { userId: 'u1', limit: 100, includeDeleted: false }],
    ['updateNote', () => db.updateNote('u1', 'n1', 'new'), 'db_update_note', { userId: 'u1', id: 'n1', content: 'new' }],
    ['deleteNote', () => db.deleteNote('u1', 'n1'), 'db_delete_note', { userId: 'u1', id: 'n1' }],
    ['searchNotes, limit fixed', () => (db.searchNotes as (...a: unknown[]) => Promise<unknown>)('u1', 'q', 5), 'db_search_notes', { userId: 'u1', query: 'q', limit: 50 }],
    ['getUnsyncedNotes, limit fixed', () => (db.getUnsyncedNotes as (...a: unknown[]) => Promise<unknown>)('u1', 7), 'db_get_unsynced_notes', { userId: 'u1', limit: 100 }],
    ['markNoteSynced', () => db.markNoteSynced('u1', 'n1'), 'db_mark_note_synced', { userId: 'u1', id: 'n1' }],
    ['fixNotesUserId', () => db.fixNotesUserId('u1'), 'db_fix_notes_user_id', { userId: 'u1' }],
    ['getDashboardStats', () => db.getDashboardStats('u1'), 'db_get_dashboard_stats', { userId: 'u1' }],
  ])('%s sends its command and hands back the result unchanged', async (_name, call, cmd, args) => {
    const answer = { from: cmd };
    desktop.respond(cmd, () => answer);
    const result = await call();
    expect(desktop.calls).toEqual([{ cmd, args }]);
    if (cmd !== 'db_set_setting') expect(result).toBe(answer);
  });

  it('offers every function together under its own name', () => {
    const functions = Object.entries(bridge).filter(([, value]) => typeof value === 'function');
    expect(Object.keys(db).sort()).toEqual(functions.map(([name]) => name).sort());
    for (const [name, fn] of functions) expect(db[name as keyof typeof db]).toBe(fn);
  });

  it('passes a failing command on with its error text', async () => {
    desktop.respond('db_save_note', () => {
      throw 'user_id is required';
    });
    await expect(db.saveNote({ ...note, user_id: '' })).rejects.toBe('user_id is required');
  });

  it.each<[string, () => unknown, unknown]>([
    ['an absent key', () => null, 'fallback'],
    ['a text that is no JSON', () => '{', 'fallback'],
    ['an empty text', () => '', 'fallback'],
    ['stored null', () => 'null', null],
    ['stored false', () => 'false', false],
    ['an object', () => '{"a":[1,2]}', { a: [1, 2] }],
  ])('getJsonSetting of %s', async (_name, stored, expected) => {
    desktop.respond('db_get_setting', stored);
    expect(await getJsonSetting('k', 'fallback')).toEqual(expected);
    expect(desktop.calls).toEqual([{ cmd: 'db_get_setting', args: { key: 'k' } }]);
  });

  it('getJsonSetting passes a failing read on instead of the fallback', async () => {
    desktop.respond('db_get_setting', () => {
      throw 'Failed to acquire database lock: poisoned';
    });
    await expect(getJsonSetting('k', 'fallback')).rejects.toBe('Failed to acquire database lock: poisoned');
  });
});

describe('generateNotePreview', () => {
  const letters = (n: number, from = 'a') => Array.from({ length: n }, (_, i) => String.fromCharCode(from.charCodeAt(0) + (i % 26))).join('');
  const emoji = '\u{1F600}';

  it.each<[string, string, number | undefined, string]>([
    ['a short text, untrimmed', '  short  ', undefined, '  short  '],
    ['exactly the length', 'x'.repeat(100), undefined, 'x'.repeat(100)],
    ['one unit more', 'x'.repeat(101), undefined, `${'x'.repeat(100)}...`],
    ['blanks before the text', `  ${letters(120)}`, undefined, `${letters(98)}...`],
    ['a space as the 100th unit', `${'y'.repeat(99)} z`, undefined, `${'y'.repeat(99)}...`],
    ['a given length', 'hello world', 5, 'hello...'],
    ['a pair astride the cut', `${'p'.repeat(99)}${emoji}tail`, undefined, `${'p'.repeat(99)}...`],
    ['a pair ending at the cut', `${'p'.repeat(98)}${emoji}tail`, undefined, `${'p'.repeat(98)}${emoji}...`],
    ['a space before the pair astride the cut', `${'p'.repeat(98)} ${emoji}`, undefined, `${'p'.repeat(98)}...`],
    ['length 1 on a pair', `${emoji}${emoji}`, 1, '...'],
    ['length 0', 'abc', 0, '...'],
  ])('%s', (_name, text, maxLength, preview) => {
    const made = generateNotePreview(text, maxLength);
    expect(made).toBe(preview);
    expect(made.length).toBeLessThanOrEqual((maxLength ?? 100) + 3);
    // No lone half of a pair: the preview survives a round trip through UTF-8.
    expect(new TextDecoder().decode(new TextEncoder().encode(made))).toBe(made);
  });
});
