// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../test/fakeDesktop';
import { getClipboardHistoryManager } from '../lib/clipboard/ClipboardHistoryManager';
import { ClipboardSignOutReset } from './ClipboardSignOutReset';

const session = vi.hoisted(() => ({ status: 'loading', user: null as { id: string } | null }));
vi.mock('../providers/AuthProvider', () => ({ useAuth: () => session }));

let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop();
  desktop.respond('clipboard_set_current', () => null);
  desktop.respond('clipboard_clear_current', () => null);
});

afterEach(() => {
  removeFakeDesktop();
});

describe('ClipboardSignOutReset', () => {
  it('empties the history and the native current text when the user signs out or changes', () => {
    const manager = getClipboardHistoryManager();
    const clears = () => desktop.calls.filter((c) => c.cmd === 'clipboard_clear_current').length;
    const view = render(<ClipboardSignOutReset />);
    const step = (status: string, id: string | null) => {
      Object.assign(session, { status, user: id ? { id } : null });
      view.rerender(<ClipboardSignOutReset />);
    };

    step('authenticated', 'u1');
    manager.saveText('t1', 'First user dictated this.');
    step('authenticated', 'u1');
    expect([manager.getHistory().length, clears()]).toEqual([1, 0]);

    step('unauthenticated', null);
    expect([manager.getHistory(), manager.getCurrent(), clears()]).toEqual([[], null, 1]);

    step('authenticated', 'u2');
    manager.saveText('t2', 'Second user.');
    step('authenticated', 'u3');
    expect([manager.getHistory(), clears()]).toEqual([[], 2]);
  });
});
