// @vitest-environment jsdom
// The notes page's seam for its own sync instance, and how it lists and edits long notes.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import type { Note } from '../../lib/db';
import { AuthContextProvider, type AuthContextValue } from '../../providers/AuthProvider';
import { installFakeDesktop, removeFakeDesktop, serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import { splitIntoSections } from './NoteEditDialog';
import { CARD_LINES, CARD_TEXT_LENGTH, NotesPage, type UseNotesPageSync } from './NotesPage';

let desktop: FakeDesktop;
let db: FakeDatabase;

beforeEach(() => {
  localStorage.setItem('notes-info-banner-dismissed', 'true');
  desktop = installFakeDesktop();
  db = serveDatabase(desktop);
});

afterEach(() => {
  removeFakeDesktop();
  localStorage.clear();
});

it('runs one sync instance for the user, reloads when its pull saved notes, and pushes a typed note', async () => {
  const pushNote = vi.fn(async (_note: Note) => true);
  const options: Parameters<UseNotesPageSync>[0][] = [];
  const useSync: UseNotesPageSync = (given) => {
    options.push(given);
    return { pushNote };
  };
  const session = { status: 'authenticated', user: { id: 'u1' } } as unknown as AuthContextValue;
  render(
    <AuthContextProvider value={session}>
      <NotesPage useSync={useSync} />
    </AuthContextProvider>,
  );
  await screen.findByText('No notes yet');
  expect(options.every((o) => o.autoSync && o.userId === 'u1')).toBe(true);

  const loads = () => desktop.callsOf('db_get_notes').length;
  const before = loads();
  db.notes.set('pulled', {
    id: 'pulled', user_id: 'u1', content: 'From another device', content_preview: 'From another device',
    created_at: new Date().toISOString(), modified_at: new Date().toISOString(), synced_at: null, is_deleted: false,
  });
  options.at(-1)!.onUpdate!();
  await screen.findByText('From another device');
  expect(loads()).toBe(before + 1);

  await userEvent.type(screen.getByPlaceholderText('Type a note or use the mic to record...'), 'Typed here');
  await userEvent.click(screen.getByRole('button', { name: 'Save note' }));
  await waitFor(() => expect(pushNote).toHaveBeenCalledTimes(1));
  expect(pushNote.mock.calls[0][0]).toMatchObject({ user_id: 'u1', content: 'Typed here', content_preview: 'Typed here' });
  await screen.findByText('Typed here');
});

const signedIn = { status: 'authenticated', user: { id: 'u1' } } as unknown as AuthContextValue;
const noSync: UseNotesPageSync = () => ({ pushNote: async () => true });
const seed = (id: string, content: string, minutesAgo: number) => {
  const at = new Date(Date.now() - minutesAgo * 60_000).toISOString();
  db.notes.set(id, { id, user_id: 'u1', content, content_preview: content.slice(0, 100), created_at: at, modified_at: at, synced_at: at, is_deleted: false });
};
const card = (id: string) => document.querySelector(`[data-note="${id}"] [data-slot="note-content"]`)?.textContent;
const choose = async (id: string, action: string) => {
  await userEvent.click(document.querySelector<HTMLElement>(`[data-note="${id}"] button[aria-haspopup]`)!);
  await userEvent.click(await screen.findByRole('menuitem', { name: action }));
};
const openPage = async () => {
  render(
    <AuthContextProvider value={signedIn}>
      <NotesPage useSync={noSync} />
    </AuthContextProvider>,
  );
  await waitFor(() => expect(document.querySelector('[data-page="NotesPage"]:not([data-loading]) [data-note]')).not.toBeNull());
};

it('lists a long note by its beginning and a short one whole; Copy and Edit take the whole long note', async () => {
  // The cut falls inside the emoji, which the card leaves out whole.
  const long = `${'a'.repeat(CARD_TEXT_LENGTH - 1)}😀${'line\n'.repeat(400)}the end`;
  seed('long', long, 1);
  seed('short', `Short\n${'b'.repeat(CARD_TEXT_LENGTH - 6)}`, 2);
  seed('lines', `\n\n${'line\n'.repeat(CARD_TEXT_LENGTH)}`, 3);
  desktop.respond('plugin:clipboard-manager|write_text', () => null);
  await openPage();
  expect(card('long')).toBe(`${'a'.repeat(CARD_TEXT_LENGTH - 1)}...`);
  expect(card('short')).toBe(db.notes.get('short')!.content);
  expect(card('lines')).toBe(`${Array(CARD_LINES).fill('line').join('\n')}...`);

  await choose('long', 'Copy');
  await waitFor(() => expect(desktop.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: long }]));
  await choose('long', 'Edit');
  expect((await screen.findByRole('dialog')).querySelector('textarea')!.value).toBe(long);
});

it('edits a note longer than a section in sections and saves the whole of it', async () => {
  const long = Array.from({ length: 12_000 }, (_, i) => `line ${i}\n`).join('');
  const [first, second, ...rest] = splitIntoSections(long);
  expect(rest.length).toBeGreaterThan(0);
  seed('long', long, 1);
  await openPage();
  await choose('long', 'Edit');
  const dialog = await screen.findByRole('dialog');
  const sections = () => [...dialog.querySelectorAll<HTMLElement>('textarea, [data-section]')];
  expect(sections().map((el) => (el instanceof HTMLTextAreaElement ? el.value : el.textContent)).join('')).toBe(long);
  expect(document.activeElement).toBe(sections()[0]);

  await userEvent.keyboard('A');
  await userEvent.click(dialog.querySelector('[data-section="1"]')!);
  await waitFor(() => expect(document.activeElement).toBe(sections()[1]));
  await userEvent.keyboard('B');
  expect(sections()[0].textContent).toBe(`A${first}`);
  await userEvent.click(screen.getByRole('button', { name: 'Save' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(db.notes.get('long')!.content).toBe(`A${first}B${second}${rest.join('')}`);
});

it.each([
  { text: 'abcdefgh', sections: ['abcd', 'efgh'] },
  { text: 'ab\ncdefg\nh', sections: ['ab\n', 'cdef', 'g\n', 'h'] },
  { text: 'abcdefg😀h', sections: ['abcd', 'efg', '😀h'] },
  { text: 'abc\n', sections: ['abc\n'] },
])('cuts $text into sections that join back into it', ({ text, sections }) => {
  expect(splitIntoSections(text, 2)).toEqual(sections);
});

it('marks a note over the sync limit as kept on this computer, and only that one', async () => {
  seed('huge', `${'é'.repeat(1024 * 1024)}!`, 5);
  seed('small', 'A short note', 1);
  await openPage();
  const marked = () => [...document.querySelectorAll('[data-note]')].filter((el) => el.querySelector('[data-note-local-only]')).map((el) => (el as HTMLElement).dataset.note);
  await waitFor(() => expect(marked()).toEqual(['huge']));
  expect(document.querySelector('[data-note="huge"] [data-note-local-only]')?.textContent).toBe('Too long to sync: kept on this computer only');
});
