// @vitest-environment jsdom
import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import { getNotesClient } from '../../api/notes';
import { useNotesSync, type UseNotesSyncOptions } from './useNotesSync';

let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop();
  serveDatabase(desktop);
  // Nothing answers there: the pull fails after the push found nothing to send.
  getNotesClient({ baseUrl: 'http://127.0.0.1:1' });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  removeFakeDesktop();
});

it('runs the fix, the push and then the pull once for each user, and reports the failed pull', async () => {
  const hook = renderHook((props: UseNotesSyncOptions) => useNotesSync(props), { initialProps: { userId: 'u1' } as UseNotesSyncOptions });
  await waitFor(() => expect(hook.result.current.status).toBe('error'));
  const order = desktop.calls.map((call) => call.cmd).filter((cmd) => cmd !== 'db_get_setting' && cmd !== 'db_set_setting');
  expect(order).toEqual(['db_fix_notes_user_id', 'db_get_changed_notes']);
  expect(desktop.callsOf('db_get_setting')).toEqual([{ key: 'notes_last_pull_timestamp_u1' }]);
  hook.rerender({ userId: 'u1' });
  hook.rerender({ userId: 'u2' });
  await waitFor(() => expect(desktop.callsOf('db_fix_notes_user_id')).toEqual([{ userId: 'u1' }, { userId: 'u2' }]));
  // Signed out: the single operations answer false without a call.
  hook.rerender({ userId: null });
  const before = desktop.calls.length;
  await expect(hook.result.current.pushNote({} as never)).resolves.toBe(false);
  await expect(hook.result.current.pullNote('n1')).resolves.toBe(false);
  expect(desktop.calls.length).toBe(before);
});
