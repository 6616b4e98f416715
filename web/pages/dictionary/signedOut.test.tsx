// @vitest-environment jsdom
// Without a session the list pages load nothing and show their personal empty state.
import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import { installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import { SnippetsPage } from '../snippets/SnippetsPage';
import { DictionaryPage } from './DictionaryPage';

vi.mock('../../providers/AuthProvider', () => ({ useAuth: () => ({ status: 'unauthenticated', accessToken: null }) }));
vi.mock('../../providers/TeamProvider', () => ({ useTeam: () => ({ currentTeam: null, hasTeam: false }) }));
beforeEach(() => void installFakeDesktop());
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

it.each([
  ['dictionary', DictionaryPage, 'No words yet'],
  ['snippets', SnippetsPage, 'No snippets yet'],
])('%s: the personal empty state and no request', async (_, Page, emptyTitle) => {
  const fetching = vi.spyOn(globalThis, 'fetch');
  render(
    <MemoryRouter>
      <Page />
    </MemoryRouter>,
  );
  await screen.findByText(emptyTitle);
  expect(fetching).not.toHaveBeenCalled();
});
