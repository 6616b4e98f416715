import { describe, expect, it } from 'vitest';
import type { ServerTranscription } from '../../api/transcriptions';
import type { Transcription } from '../desktopContract';
import { toLocalTranscription, toTranscriptionSyncRecord } from './transcriptionRecords';

const NOW = new Date('2026-03-29T01:30:00.000Z');

const full: Transcription = {
  id: 't1',
  user_id: 'u1',
  raw_text: 'raw',
  formatted_text: 'Formatted.',
  edited_text: 'Edited.',
  timestamp: '2026-03-28T10:00:00.000Z',
  duration_seconds: 4.5,
  language: 'de',
  app_context: 'Slack',
  insertion_method: 'paste',
  pasted_at: '2026-03-28T10:00:05.000Z',
  paste_count: 2,
  audio_file_path: '/audio/t1.pcm',
  audio_size_bytes: 144000,
  audio_expires_at: '2026-04-11T10:00:00.000Z',
  audio_deleted_at: '2026-04-12T10:00:00.000Z',
  created_at: '2026-03-28T10:00:01.000Z',
  synced_at: '2026-03-28T11:00:00.000Z',
  status: 'failed',
};

const bare: Transcription = { id: 't2', user_id: 'u1', raw_text: '', formatted_text: '', timestamp: '2026-03-28T10:00:00.000Z' };

describe('toTranscriptionSyncRecord', () => {
  it('sends the service fields and keeps the user, status and local times here', () => {
    expect(toTranscriptionSyncRecord(full)).toStrictEqual({
      id: 't1',
      raw_text: 'raw',
      formatted_text: 'Formatted.',
      edited_text: 'Edited.',
      timestamp: '2026-03-28T10:00:00.000Z',
      duration_seconds: 4.5,
      language: 'de',
      app_context: 'Slack',
      insertion_method: 'paste',
      pasted_at: '2026-03-28T10:00:05.000Z',
      paste_count: 2,
      audio_file_path: '/audio/t1.pcm',
      audio_size_bytes: 144000,
      audio_expires_at: '2026-04-11T10:00:00.000Z',
      source: 'desktop',
    });
  });

  it.each<[string, Partial<Transcription>]>([
    ['left out', {}],
    ['null', { edited_text: null, duration_seconds: null, language: null, app_context: null, insertion_method: null, pasted_at: null, paste_count: null, audio_file_path: null, audio_size_bytes: null, audio_expires_at: null }],
    ['empty or 0', { edited_text: '', duration_seconds: 0, language: '', app_context: '', insertion_method: '', pasted_at: '', audio_file_path: '', audio_size_bytes: 0, audio_expires_at: '' }],
  ])('sends optional fields %s as null and no paste count as 0', (_, fields) => {
    const record = toTranscriptionSyncRecord({ ...bare, ...fields });
    expect(record).toStrictEqual({
      id: 't2',
      raw_text: '',
      formatted_text: '',
      timestamp: '2026-03-28T10:00:00.000Z',
      edited_text: null,
      duration_seconds: null,
      language: null,
      app_context: null,
      insertion_method: null,
      pasted_at: null,
      paste_count: 0,
      audio_file_path: null,
      audio_size_bytes: null,
      audio_expires_at: null,
      source: 'desktop',
    });
  });

  it('keeps a paste count of 0 and an empty raw text as they are', () => {
    expect(toTranscriptionSyncRecord({ ...bare, paste_count: 0 })).toMatchObject({ paste_count: 0, raw_text: '' });
  });
});

describe('toLocalTranscription', () => {
  const served: ServerTranscription = {
    id: 't1',
    raw_text: 'raw',
    formatted_text: 'Formatted.',
    edited_text: 'Edited.',
    timestamp: '2026-03-28T10:00:00.000Z',
    duration_seconds: 4.5,
    language: 'de',
    app_context: 'Slack',
    insertion_method: 'paste',
    pasted_at: '2026-03-28T10:00:05.000Z',
    paste_count: 2,
    audio_file_path: '/audio/t1.pcm',
    audio_size_bytes: 144000,
    audio_expires_at: '2026-04-11T10:00:00.000Z',
    created_at: '2026-03-28T10:00:01.000Z',
  };

  it('takes the service fields, the unit user and the time of the pull as synced_at', () => {
    expect(toLocalTranscription(served, 'u9', NOW)).toStrictEqual({
      ...served,
      user_id: 'u9',
      synced_at: '2026-03-29T01:30:00.000Z',
    });
  });

  it('ignores a status, a deletion time or another user the service may send', () => {
    const extra = { ...served, status: 'failed', audio_deleted_at: '2026-04-12T10:00:00.000Z', user_id: 'someone' } as ServerTranscription;
    const local = toLocalTranscription(extra, 'u9', NOW);
    expect(local).not.toHaveProperty('status');
    expect(local).not.toHaveProperty('audio_deleted_at');
    expect(local.user_id).toBe('u9');
  });

  // Left out, not written empty: the pull keeps the local value of whatever the service lacks.
  it.each<[string, Partial<ServerTranscription>]>([
    ['left out', {}],
    ['null', { edited_text: null, duration_seconds: null, language: null, app_context: null, insertion_method: null, pasted_at: null, audio_file_path: null, audio_size_bytes: null, audio_expires_at: null, created_at: null as unknown as string, paste_count: null as unknown as number }],
    ['empty or 0', { edited_text: '', duration_seconds: 0, language: '', app_context: '', insertion_method: '', pasted_at: '', audio_file_path: '', audio_size_bytes: 0, audio_expires_at: '', created_at: '' }],
  ])('leaves out fields the service sends %s', (_, fields) => {
    const record = { id: 't2', raw_text: 'r', formatted_text: 'f', timestamp: '2026-03-28T10:00:00.000Z', ...fields } as ServerTranscription;
    expect(Object.keys(toLocalTranscription(record, 'u1', NOW)).sort()).toStrictEqual(
      ['formatted_text', 'id', 'raw_text', 'synced_at', 'timestamp', 'user_id'],
    );
  });

  it('keeps a paste count of 0 the service sends', () => {
    expect(toLocalTranscription({ ...served, paste_count: 0 }, 'u1', NOW).paste_count).toBe(0);
  });

  it('gives back the sent record when the local row goes out and comes back', () => {
    const local = toLocalTranscription({ ...toTranscriptionSyncRecord(full), created_at: full.created_at! }, 'u1', NOW);
    expect(toTranscriptionSyncRecord(local)).toStrictEqual(toTranscriptionSyncRecord(full));
    const { status: _status, audio_deleted_at: _deleted, ...kept } = full;
    expect(local).toStrictEqual({ ...kept, synced_at: NOW.toISOString() });
  });
});
