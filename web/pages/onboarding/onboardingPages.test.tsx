// @vitest-environment jsdom
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode, type ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import i18n from '../../i18n';
import { TeamContextProvider } from '../../providers/TeamProvider';
import { OnboardingContextProvider, type OnboardingContextValue } from '../../providers/OnboardingProvider';
import { installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../../test/fakeDesktop';
import { OnboardingSetupPage } from './OnboardingSetupPage';
import { OnboardingSuccessPage } from './OnboardingSuccessPage';

// The page draws through an instance of its own (no worker); its bursts and stops are counted here.
const { confetti, stopped } = vi.hoisted(() => ({ confetti: vi.fn(), stopped: vi.fn() }));
vi.mock('canvas-confetti', () => ({ default: { create: () => Object.assign(confetti, { reset: stopped }) } }));

let done: string[];
function onboarding(): OnboardingContextValue {
  const record = (what: string) => async () => {
    done.push(what);
    return true;
  };
  return {
    status: null,
    isComplete: false,
    currentStep: 3,
    isLoading: false,
    error: null,
    statusUnknown: false,
    refreshStatus: async () => undefined,
    saveSurvey: record('survey'),
    savePrivacyConsent: record('privacy'),
    saveLanguages: async (languages, autoDetect) => {
      done.push(`languages ${JSON.stringify(languages)} ${autoDetect}`);
      return true;
    },
    completeStep: async (step) => {
      done.push(`step ${step}`);
      return true;
    },
    skipOnboarding: record('skip'),
  };
}

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderAt(path: string, page: ReactNode, hasTeam = false) {
  return render(
    <StrictMode>
      <OnboardingContextProvider value={onboarding()}>
        <TeamContextProvider value={{ currentTeam: null, hasTeam, pendingInvitations: [], isLoading: false }}>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              <Route path={path} element={page} />
              <Route path="*" element={<Where />} />
            </Routes>
          </MemoryRouter>
        </TeamContextProvider>
      </OnboardingContextProvider>
    </StrictMode>,
  );
}

beforeEach(() => {
  done = [];
  confetti.mockClear();
  const desktop = installFakeDesktop();
  serveLocalSettings(desktop);
  desktop.script('hotkey_is_registered', { value: true });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeDesktop();
});

it('shows its confetti and reports step 7 once per display, despite the doubled effects', async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  const { unmount } = renderAt('/onboarding/success', <OnboardingSuccessPage />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3000);
  });
  expect(confetti).toHaveBeenCalledTimes(6);
  expect(done).toEqual(['step 7']);

  // Leaving within the first second stops the second volley.
  unmount();
  confetti.mockClear();
  const again = renderAt('/onboarding/success', <OnboardingSuccessPage />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(300);
  });
  stopped.mockClear();
  again.unmount();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3000);
  });
  expect(confetti).toHaveBeenCalledTimes(3);
  // What was still falling is taken away with the page.
  expect(stopped).toHaveBeenCalledTimes(1);
});

it('a team member who continues from the languages skips the tutorial and lands on "/"', async () => {
  const user = userEvent.setup();
  renderAt('/onboarding/setup', <OnboardingSetupPage />, true);
  await user.click(await screen.findByRole('button', { name: 'Yes, continue' }));
  await user.click(screen.getByRole('button', { name: 'Yes' }));
  await user.click(screen.getByRole('button', { name: 'Continue' }));
  expect((await screen.findByTestId('where')).textContent).toBe('/');
  await waitFor(() => expect(done).toEqual(['languages ["en"] undefined', 'step 4', 'skip']));
});

it.each([
  ['pt-BR', 'pt', ['Sim, continuar', 'Sim', 'Continuar']],
  ['de', 'de', ['Ja, weiter', 'Ja', 'Weiter']],
])('with the interface in %s the language stage starts with %s chosen', async (language, code, [yesContinue, yes, next]) => {
  await i18n.changeLanguage(language);
  try {
    renderAt('/onboarding/setup', <OnboardingSetupPage />);
    await userEvent.click(await screen.findByRole('button', { name: yesContinue }));
    await userEvent.click(screen.getByRole('button', { name: yes }));
    await screen.findByRole('button', { name: next });
    expect([...document.querySelectorAll('[data-language-chip]')].map((chip) => chip.getAttribute('data-language-chip'))).toEqual([code]);
  } finally {
    await i18n.changeLanguage('en');
  }
});
