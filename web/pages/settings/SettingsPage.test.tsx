// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { expect, it } from 'vitest';
import '../../i18n';
import { TeamContextProvider, type TeamValue } from '../../providers/TeamProvider';
import { SettingsPage } from './SettingsPage';

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

it.each<[boolean, string]>([
  [true, '/settings/team'],
  [false, '/teams/create'],
])('with hasTeam %s the Team entry leads to %s', async (hasTeam, route) => {
  const team: TeamValue = { currentTeam: hasTeam ? { id: 't1', name: 'Crew', created_at: '2026-01-01T00:00:00Z' } : null, hasTeam, pendingInvitations: [], isLoading: false };
  render(
    <TeamContextProvider value={team}>
      <MemoryRouter initialEntries={['/settings']}>
        <Routes>
          <Route path="/settings" element={<SettingsPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </TeamContextProvider>,
  );
  await userEvent.click(screen.getByRole('button', { name: /^Team/ }));
  expect(screen.getByTestId('where').textContent).toBe(route);
});
