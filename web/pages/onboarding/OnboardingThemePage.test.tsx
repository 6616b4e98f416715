// @vitest-environment jsdom
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, expect, it } from 'vitest';
import '../../i18n';
import { TeamContextProvider } from '../../providers/TeamProvider';
import { ThemeProvider } from '../../providers/ThemeProvider';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../../test/fakeDesktop';
import { OnboardingThemePage } from './OnboardingThemePage';

let rows: Map<string, string>;
beforeEach(() => {
  const desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop);
  window.matchMedia ??= ((query: string) =>
    ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);
});
afterEach(() => removeFakeDesktop());

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

it.each([
  [true, '/onboarding/setup'],
  [false, '/onboarding/survey'],
])('with hasTeam %s Continue goes to %s; a chosen card is applied and stored', async (hasTeam, next) => {
  const user = userEvent.setup();
  render(
    <ThemeProvider>
      <TeamContextProvider value={{ currentTeam: null, hasTeam, pendingInvitations: [], isLoading: false }}>
        <MemoryRouter initialEntries={['/onboarding/theme']}>
          <Routes>
            <Route path="/onboarding/theme" element={<OnboardingThemePage />} />
            <Route path="*" element={<Where />} />
          </Routes>
        </MemoryRouter>
      </TeamContextProvider>
    </ThemeProvider>,
  );
  await user.click(await screen.findByRole('button', { name: /^Dark/ }));
  expect(document.documentElement.classList.contains('dark')).toBe(true);
  await waitFor(() => expect(JSON.parse(rows.get('app_settings') ?? '{}').ui?.theme).toBe('dark'));
  await user.click(screen.getByRole('button', { name: 'Continue' }));
  expect((await screen.findByTestId('where')).textContent).toBe(next);
  // The first render loads every icon and translation: slow on a busy machine.
}, 20_000);
