// The bridge fake itself: scripted answers, the two-window bus and the in-memory database, so that
// the page tests built on it can trust what it answers.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMMAND_NAMES, NATIVE_EVENT_NAMES, type Note, type Transcription } from '../lib/desktopContract';
import { DesktopBus, FakeDesktop, serveDatabase } from './fakeDesktop';

afterEach(() => vi.useRealTimers());

const record = (id: string, timestamp: string, extra: Partial<Transcription> = {}): Transcription => ({
  id,
  user_id: 'u1',
  raw_text: `raw ${id}`,
  formatted_text: `Text of ${id}.`,
  timestamp,
  ...extra,
});
const note = (id: string, created_at: string, extra: Partial<Note> = {}): Note => ({
  id,
  user_id: 'u1',
  content: `Note ${id}`,
  content_preview: `Note ${id}`,
  created_at,
  modified_at: created_at,
  is_deleted: false,
  ...extra,
});

it('the contract lists each command and native event once', () => {
  expect(COMMAND_NAMES).toHaveLength(58);
  expect(new Set(COMMAND_NAMES).size).toBe(58);
  expect(new Set(NATIVE_EVENT_NAMES).size).toBe(NATIVE_EVENT_NAMES.length);
});

describe('scripted answers', () => {
  it('answers in turn, keeps the last, rejects with plain texts after delays, and logs calls', async () => {
    vi.useFakeTimers();
    const fake = new FakeDesktop();
    fake.script('hotkey_register', { error: 'Unknown key: Foo' }, { value: null, delayMs: 100 });
    await expect(fake.invoke('hotkey_register', { config: { hotkey: 'Foo' } })).rejects.toBe('Unknown key: Foo');
    const later = fake.invoke('hotkey_register', { config: { hotkey: 'Insert' } });
    let settled = false;
    void later.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(99);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(later).resolves.toBeNull();
    const third = fake.invoke('hotkey_register', {});
    await vi.advanceTimersByTimeAsync(100);
    await expect(third).resolves.toBeNull();
    await expect(fake.invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
    expect(fake.callsOf('hotkey_register').map((a) => (a.config as { hotkey?: string } | undefined)?.hotkey)).toEqual(['Foo', 'Insert', undefined]);
  });
});

describe('the two-window bus', () => {
  it('delivers an emit to both windows, the sender included, and a native event to every window', async () => {
    const bus = new DesktopBus();
    const heard: string[] = [];
    for (const label of ['main', 'overlay'])
      await bus.window(label).listen('overlay:toast', (e) => heard.push(`${label}:${(e.payload as { type: string }).type}`));
    await bus.window('main').emit('overlay:toast', { type: 'info', message: 'Hi' });
    bus.fire('overlay:toast', { type: 'warning', message: 'No audio detected', duration: 3000 });
    await bus.window('overlay').emit_to('main', 'overlay:toast', { type: 'error' });
    expect(heard).toEqual(['main:info', 'overlay:info', 'main:warning', 'overlay:warning', 'main:error']);
  });
});

describe('the in-memory database', () => {
  const setup = () => {
    const fake = new FakeDesktop();
    const db = serveDatabase(fake, { now: () => new Date('2026-03-04T05:06:07Z') });
    const run = (cmd: string, args: Record<string, unknown> = {}) => fake.invoke(cmd, args);
    return { fake, db, run };
  };

  it('saves with defaults and lists newest first with limit and offset, per user', async () => {
    const { run } = setup();
    await run('db_save_transcription', { transcription: record('a', '2026-01-01T10:00:00Z') });
    await run('db_save_transcription', { transcription: record('c', '2026-01-03T10:00:00Z') });
    await run('db_save_transcription', { transcription: record('b', '2026-01-02T10:00:00Z') });
    await run('db_save_transcription', { transcription: record('x', '2026-01-05T10:00:00Z', { user_id: 'u2' }) });
    const ids = async (args: Record<string, unknown>) => ((await run('db_get_transcriptions', { userId: 'u1', ...args })) as Transcription[]).map((t) => t.id);
    expect(await ids({})).toEqual(['c', 'b', 'a']);
    expect(await ids({ limit: 1, offset: 1 })).toEqual(['b']);
    const saved = (await run('db_get_transcription', { userId: 'u1', id: 'a' })) as Transcription;
    expect(saved).toMatchObject({ paste_count: 0, created_at: '2026-03-04 05:06:07', edited_text: null, status: null });
    expect(await run('db_get_transcription', { userId: 'u2', id: 'a' })).toBeNull();
    await expect(run('db_save_transcription', { transcription: record('y', 't', { user_id: '' }) })).rejects.toBe('user_id is required');
  });

  it('searches texts and application names, case-insensitive for ASCII only', async () => {
    const { run } = setup();
    await run('db_save_transcription', { transcription: record('a', '2026-01-01', { app_context: JSON.stringify({ app_name: 'Mousepad' }) }) });
    await run('db_save_transcription', { transcription: record('b', '2026-01-02', { edited_text: 'ÄPFEL und Birnen' }) });
    const found = async (query: string) => ((await run('db_search_transcriptions', { userId: 'u1', query })) as Transcription[]).map((t) => t.id);
    expect(await found('mousepad')).toEqual(['a']);
    expect(await found('birnen')).toEqual(['b']);
    expect(await found('äpfel')).toEqual([]);
    expect(await found('text of')).toEqual(['b', 'a']);
  });

  it('updates text, paste count and audio expiry, answering whether a row changed', async () => {
    const { run } = setup();
    await run('db_save_transcription', { transcription: record('a', '2026-01-01') });
    expect(await run('db_update_transcription_paste', { userId: 'u1', id: 'a' })).toBe(true);
    expect(await run('db_update_transcription_paste', { userId: 'u1', id: 'a' })).toBe(true);
    expect(await run('db_update_transcription_text', { userId: 'u1', id: 'nope', editedText: 'x' })).toBe(false);
    expect(await run('db_set_audio_expiration', { userId: 'u1', id: 'a', audioFilePath: 'local:///a.pcm', audioSizeBytes: 10, retentionDays: 14 })).toBe(true);
    expect(await run('db_get_transcription', { userId: 'u1', id: 'a' })).toMatchObject({
      paste_count: 2,
      pasted_at: '2026-03-04 05:06:07',
      audio_expires_at: '2026-03-18 05:06:07',
      audio_file_path: 'local:///a.pcm',
    });
    expect(await run('db_delete_transcription', { userId: 'u1', id: 'a' })).toBe(true);
    expect(await run('db_delete_transcription', { userId: 'u1', id: 'a' })).toBe(false);
  });

  it('keeps the dashboard figures at their high-water marks after deletions', async () => {
    const { run } = setup();
    await run('db_save_transcription', { transcription: record('a', '2026-01-01T10:00:00Z', { formatted_text: 'one two three four', duration_seconds: 6 }) });
    await run('db_save_transcription', { transcription: record('b', '2026-01-02T10:00:00Z', { formatted_text: 'five six', duration_seconds: 0 }) });
    expect(await run('db_get_dashboard_stats', { userId: 'u1' })).toEqual({ days_active: 2, total_words: 6, avg_wpm: 40 });
    expect(await run('db_clear_transcriptions', { userId: 'u1' })).toBe(2);
    expect(await run('db_get_dashboard_stats', { userId: 'u1' })).toEqual({ days_active: 2, total_words: 6, avg_wpm: 40 });
  });

  it('keeps notes: soft delete, previews cut on a character, unsynced, search and owner fix', async () => {
    const { run } = setup();
    await run('db_save_note', { note: note('a', '2026-01-01') });
    await run('db_save_note', { note: note('b', '2026-01-02', { content: 'Einkaufsliste Äpfel' }) });
    await run('db_save_note', { note: note('c', '2026-01-03', { user_id: '' }) }).catch((e: unknown) => expect(e).toBe('user_id is required'));
    const long = 'ü'.repeat(60);
    expect(await run('db_update_note', { userId: 'u1', id: 'a', content: long })).toBe(true);
    const notes = (await run('db_get_notes', { userId: 'u1' })) as Note[];
    expect(notes.map((n) => n.id)).toEqual(['b', 'a']);
    expect(notes[1].content_preview).toBe('ü'.repeat(50) + '...');
    expect(await run('db_delete_note', { userId: 'u1', id: 'b' })).toBe(true);
    expect(((await run('db_get_notes', { userId: 'u1' })) as Note[]).map((n) => n.id)).toEqual(['a']);
    expect(((await run('db_get_notes', { userId: 'u1', includeDeleted: true })) as Note[]).map((n) => n.id)).toEqual(['b', 'a']);
    expect(await run('db_search_notes', { userId: 'u1', query: 'EINKAUF' })).toEqual([]);
    expect(await run('db_mark_note_synced', { userId: 'u1', id: 'a' })).toBe(true);
    expect(await run('db_get_unsynced_notes', { userId: 'u1' })).toEqual([]);
  });

  it('keeps local recordings and gives the native error texts', async () => {
    const { db, run } = setup();
    const path = await run('db_save_audio_locally', { transcriptionId: 't1', audioData: [1, 2, 3] });
    expect(path).toMatch(/t1\.pcm$/);
    expect(await run('db_read_local_audio', { transcriptionId: 't1' })).toEqual([1, 2, 3]);
    expect(await run('db_delete_local_audio', { transcriptionId: 't1' })).toBe(true);
    expect(await run('db_delete_local_audio', { transcriptionId: 't1' })).toBe(false);
    await expect(run('db_read_local_audio', { transcriptionId: 't1' })).rejects.toBe('Local audio file not found: t1');
    db.failing.add('db_get_setting');
    await expect(run('db_get_setting', { key: 'k' })).rejects.toMatch(/^Failed to acquire database lock: /);
  });
});
