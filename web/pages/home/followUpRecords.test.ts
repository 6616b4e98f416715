import { describe, expect, it } from 'vitest';
import { clipboardRecord, serverCopy, trainingSubmission, type TranscriptionCompletePayload } from './followUpRecords';

const payload: TranscriptionCompletePayload = {
  id: 't-1',
  text: 'Hello, world.',
  rawText: 'hello world',
  durationSeconds: 2.5,
  language: 'en',
  timestamp: '2026-12-16T10:00:00Z',
  insertionMethod: 'typed',
  charsInserted: 13,
  appContext: '{"app_name":"Editor"}',
  focusRestored: true,
};

describe('clipboardRecord', () => {
  it.each<[string | null | undefined, string]>([
    ['u1', 'u1'],
    [null, ''],
    [undefined, ''],
    ['', ''],
  ])('user %j is stored as %j with the result fields', (userId, stored) => {
    expect(clipboardRecord(payload, userId)).toEqual({
      id: 't-1',
      user_id: stored,
      raw_text: 'hello world',
      formatted_text: 'Hello, world.',
      timestamp: '2026-12-16T10:00:00Z',
      duration_seconds: 2.5,
    });
  });
});

describe('serverCopy', () => {
  const captured = { app_name: 'Browser', style_category: 'work' as const };

  it('carries the result as the service keeps it', () => {
    expect(serverCopy(payload, captured)).toEqual({
      id: 't-1',
      raw_text: 'hello world',
      formatted_text: 'Hello, world.',
      timestamp: '2026-12-16T10:00:00Z',
      duration_seconds: 2.5,
      language: 'en',
      app_context: '{"app_name":"Editor"}',
      insertion_method: 'typed',
      source: 'desktop',
    });
  });

  it.each<[string, Partial<TranscriptionCompletePayload>, typeof captured | null | undefined, object]>([
    ['no native context: the captured one as JSON', { appContext: null }, captured, { app_context: '{"app_name":"Browser","style_category":"work"}' }],
    ['an empty native context: the captured one', { appContext: '' }, captured, { app_context: JSON.stringify(captured) }],
    ['no context at all', { appContext: null }, null, { app_context: null }],
    ['no captured context given', { appContext: null }, undefined, { app_context: null }],
    ['no language', { language: null }, null, { language: null }],
    ['an empty language', { language: '' }, null, { language: null }],
    ['an empty insertion method', { insertionMethod: '' }, null, { insertion_method: null }],
  ])('%s', (_what, change, context, expected) => {
    expect(serverCopy({ ...payload, ...change }, context)).toMatchObject(expected);
  });
});

describe('trainingSubmission', () => {
  it.each<[string | null, string | undefined]>([
    ['de', 'de'],
    ['', undefined],
    [null, undefined],
  ])('language %j is sent as %j, without an edited text', (language, sent) => {
    expect(trainingSubmission({ ...payload, language })).toEqual(['hello world', 'Hello, world.', undefined, sent]);
  });
});
