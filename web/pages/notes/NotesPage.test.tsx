// @vitest-environment jsdom
// The notes page's seam for its own sync instance: what it passes in, and what it does with it.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import type { FakeDatabase } from '../../e2e/fakeDatabase.js';
import type { Note } from '../../lib/db';
import { AuthContextProvider, type AuthContextValue } from '../../providers/AuthProvider';
import { installFakeDesktop, removeFakeDesktop, serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import { NotesPage, type UseNotesPageSync } from './NotesPage';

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
