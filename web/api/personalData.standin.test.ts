// The notes, dictionary and snippets clients against the stand-in service.
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { ApiError, storedAccessToken, type ApiClient } from './client';
import { CLIENT_HEADER, ERROR_BODIES, SHARED_DETAILS, StandinSession, digest, sent } from '../test/standinSession';
import { NotesApiError, getNotesClient, type NotesClient } from './notes';
import {
  DictionaryApiError,
  SnippetsApiError,
  getDictionaryClient,
  getSnippetsClient,
  type DictionaryClient,
  type SnippetsClient,
} from './personalData';

let standin: StandinSession;
let notes: NotesClient;
let dictionary: DictionaryClient;
let snippets: SnippetsClient;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  const options = { baseUrl: standin.url, getAccessToken: storedAccessToken };
  notes = getNotesClient(options);
  dictionary = getDictionaryClient(options);
  snippets = getSnippetsClient(options);
});

type Step = [() => Promise<unknown>, string, string, string, unknown, string?];

async function expectSent(steps: Step[]) {
  const answers = [];
  for (const [run] of steps) answers.push(await run());
  const token = digest(await standin.accessToken());
  const requests = await standin.requests();
  expect(requests.map((r) => [...sent(r), r.headers['x-team-id']])).toEqual(
    steps.map(([, method, path, query, body, team]) => [method, path, query, body, team]),
  );
  for (const r of requests) {
    expect([r.contentType, r.authTokenSha256, r.headers['x-voxlane-client']]).toEqual(['application/json', token, CLIENT_HEADER]);
  }
  return answers;
}

it('notes: every operation with its method, path, query and body', async () => {
  const note = { id: 'n1', content: 'Buy milk', content_preview: 'Buy milk', duration_seconds: null, created_at: '2026-01-01T00:00:00Z', modified_at: '2026-01-01T00:00:00Z' };
  const since = '2026-01-01T00:00:00+02:00';
  const answers = await expectSent([
    [() => notes.createNote(note), 'POST', '/api/notes', '', note],
    [() => notes.listNotes({ limit: 100, offset: 0, since: '' }), 'GET', '/api/notes', 'limit=100&offset=0', undefined],
    [() => notes.listNotes({ since }), 'GET', '/api/notes', `since=${encodeURIComponent(since)}`, undefined],
    [() => notes.getNote('n1'), 'GET', '/api/notes/n1', '', undefined],
    [() => notes.updateNote('n1', { content: 'Buy oat milk' }), 'PATCH', '/api/notes/n1', '', { content: 'Buy oat milk' }],
    [() => notes.syncNotes([note]), 'POST', '/api/notes/sync', '', { notes: [note] }],
    [() => notes.deleteNote('n1'), 'DELETE', '/api/notes/n1', '', undefined],
  ]);
  expect(answers[1]).toMatchObject({ notes: [{ id: 'n1' }], has_more: false });
  expect(answers[3]).toMatchObject({ id: 'n1', content: 'Buy milk', is_deleted: false });
});

it('dictionary: queries without empty texts, 0 sent, the team only on list, create and a given update', async () => {
  const entry = { word: 'Voxlane', replacement: 'vox lane', category: 'custom', share_with_team: false };
  const answers = await expectSent([
    [() => dictionary.createEntry(entry, 'team-1'), 'POST', '/api/dictionary', '', entry, 'team-1'],
    [() => dictionary.listEntries({ tab: 'all', search: '', limit: 100 }), 'GET', '/api/dictionary', 'tab=all&limit=100', undefined],
    [() => dictionary.listEntries({ search: 'grüße sind', limit: 0, offset: 0, teamId: 'team-1' }), 'GET', '/api/dictionary',
      'search=gr%C3%BC%C3%9Fe+sind&limit=0&offset=0', undefined, 'team-1'],
    [() => dictionary.learnFromCorrection({ original_word: 'vox', corrected_word: 'Vox', confidence: 0.9 }), 'POST', '/api/dictionary/learn', '',
      { original_word: 'vox', corrected_word: 'Vox', confidence: 0.9 }],
  ]);
  expect(answers[1]).toMatchObject({ entries: [{ word: 'Voxlane' }], total: 1 });
  expect(answers[3]).toMatchObject({ learned: true });
  const [plain, learned] = [(answers[1] as { entries: { id: string }[] }).entries[0].id, (answers[3] as { entry_id: string }).entry_id];
  await standin.mark();
  await expectSent([
    [() => dictionary.getEntry(plain), 'GET', `/api/dictionary/${plain}`, '', undefined],
    [() => dictionary.updateEntry(plain, { word: 'Voxlane', replacement: null, category: 'custom' }), 'PUT', `/api/dictionary/${plain}`, '',
      { word: 'Voxlane', replacement: null, category: 'custom' }],
    [() => dictionary.undoLearnedWord(learned), 'POST', `/api/dictionary/undo/${learned}`, '', undefined],
    [() => dictionary.deleteEntry(plain), 'DELETE', `/api/dictionary/${plain}`, '', undefined],
  ]);
});

it('snippets: every operation, the team only on list and create', async () => {
  const snippet = { trigger: 'my address', expansion: 'Main Street 1', share_with_team: true };
  const answers = await expectSent([
    [() => snippets.createSnippet(snippet, 'team-2'), 'POST', '/api/snippets', '', snippet, 'team-2'],
    [() => snippets.listSnippets({ tab: 'shared', search: 'my address', offset: 5, teamId: 'team-2' }), 'GET', '/api/snippets',
      'tab=shared&search=my+address&offset=5', undefined, 'team-2'],
    [() => snippets.listSnippets(), 'GET', '/api/snippets', '', undefined],
  ]);
  const id = (answers[2] as { snippets: { id: string }[] }).snippets[0].id;
  await standin.mark();
  await expectSent([
    [() => snippets.getSnippet(id), 'GET', `/api/snippets/${id}`, '', undefined],
    [() => snippets.updateSnippet(id, { trigger: 'home', expansion: 'Main Street 2' }), 'PUT', `/api/snippets/${id}`, '', { trigger: 'home', expansion: 'Main Street 2' }],
    [() => snippets.deleteSnippet(id), 'DELETE', `/api/snippets/${id}`, '', undefined],
  ]);
});

const areas: [string, () => ApiClient, () => Promise<unknown>, string, typeof ApiError][] = [
  ['notes', () => notes, () => notes.getNote('x'), 'GET /api/notes/:id', NotesApiError],
  ['dictionary', () => dictionary, () => dictionary.getEntry('x'), 'GET /api/dictionary/:id', DictionaryApiError],
  ['snippets', () => snippets, () => snippets.getSnippet('x'), 'GET /api/snippets/:id', SnippetsApiError],
];

it.each(areas)('%s: the error bodies give the shared details', async (_area, _client, run, route, errorType) => {
  for (const [i, [name, status, body]] of ERROR_BODIES.entries()) {
    await standin.setScenario({ [route]: { default: { status, body } } });
    const error = await run().catch((e: unknown) => e);
    expect(error, name).toBeInstanceOf(errorType);
    const detail = SHARED_DETAILS[i];
    expect(error, name).toMatchObject({ name: errorType.name, status, detail, message: `API Error ${status}: ${detail}` });
  }
});

it.each([
  ['notes', () => notes.deleteNote('a'), 'DELETE /api/notes/:id'],
  ['dictionary', () => dictionary.deleteEntry('a'), 'DELETE /api/dictionary/:id'],
  ['snippets', () => snippets.deleteSnippet('a'), 'DELETE /api/snippets/:id'],
])('%s: a deletion answered 204 or with an empty 200 succeeds', async (_area, run, route) => {
  await standin.setScenario({ [route]: { attempts: [{ status: 204 }, { status: 200, body: '' }, { status: 200, body: 'done' }] } });
  await expect(run()).resolves.toBeNull();
  await expect(run()).resolves.toBeNull();
  await expect(run()).rejects.toThrow(SyntaxError);
});

it.each([
  ['notes', () => notes.listNotes()],
  ['dictionary', () => dictionary.listEntries()],
  ['snippets', () => snippets.listSnippets()],
])('%s: a 401 refreshes once and resends with the new token; a failed refresh sends nothing more', async (_area, run) => {
  const before = await standin.accessToken();
  await standin.expireAccess();
  await standin.mark();
  await run();
  const after = await standin.accessToken();
  expect((await standin.requests()).map((r) => [r.path.startsWith('/auth') ? r.path : 'call', r.authTokenSha256])).toEqual([
    ['call', digest(before)],
    ['/auth/refresh', null],
    ['call', digest(after)],
  ]);
  await standin.expireAccess();
  await standin.setScenario({ '/auth/refresh': { default: { status: 503, body: 'down' } } });
  await standin.mark();
  await expect(run()).rejects.toMatchObject({ status: 401 });
  expect((await standin.requests()).map((r) => r.path.startsWith('/auth') ? r.path : 'call')).toEqual(['call', '/auth/refresh']);
});

it('two areas refused together share one refresh', async () => {
  await standin.expireAccess();
  await standin.mark();
  await Promise.all([notes.listNotes(), dictionary.listEntries(), snippets.listSnippets()]);
  const paths = (await standin.requests()).map((r) => r.path);
  expect(paths.filter((p) => p === '/auth/refresh')).toHaveLength(1);
  expect(paths).toHaveLength(7);
});

it('passes a network failure on unwrapped', async () => {
  const away = getNotesClient({ baseUrl: 'http://127.0.0.1:1' });
  const error = await away.listNotes().catch((e: unknown) => e);
  expect(error).toBeInstanceOf(TypeError);
  expect(error).not.toBeInstanceOf(ApiError);
});
