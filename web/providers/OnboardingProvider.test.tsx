// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getOnboardingClient } from '../api/onboarding';
import { FakeService, json } from '../test/fakeService';
import { AuthContextProvider, type AuthContextValue, type AuthStatus } from './AuthProvider';
import { OnboardingProvider, RETRY_FIRST_MS, useOnboardingContext, type OnboardingContextValue } from './OnboardingProvider';

const BASE = 'http://service.test';
let service: FakeService;
let session: { status: AuthStatus; accessToken: string | null };

function wrapper({ children }: { children: ReactNode }) {
  const value = { ...session, isEmailVerified: true } as unknown as AuthContextValue;
  return (
    <AuthContextProvider value={value}>
      <OnboardingProvider>{children}</OnboardingProvider>
    </AuthContextProvider>
  );
}

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}

function mount(status: AuthStatus, accessToken: string | null = status === 'authenticated' ? 'access-1' : null) {
  session = { status, accessToken };
  const hook = renderHook(() => useOnboardingContext(), { wrapper });
  const change = async (next: Partial<typeof session>) => {
    session = { ...session, ...next };
    hook.rerender();
    await settle();
  };
  return { value: () => hook.result.current as OnboardingContextValue, change };
}

beforeEach(() => {
  vi.useFakeTimers();
  service = new FakeService();
  getOnboardingClient({ baseUrl: BASE });
});
afterEach(() => {
  service.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the status', () => {
  it('waits through the session start, reads on sign-in and on each new token, clears on sign-out', async () => {
    service.on('GET /api/onboarding/status', json(200, { completed: true, current_step: 7 }));
    const { value, change } = mount('loading');
    await settle();
    expect(value()).toMatchObject({ status: null, isLoading: true, isComplete: false });
    expect(service.arrived).toEqual([]);

    await change({ status: 'authenticated', accessToken: 'access-1' });
    expect(value()).toMatchObject({ isComplete: true, currentStep: 7, isLoading: false, statusUnknown: false, error: null });
    await change({ accessToken: 'access-2' });
    expect(service.arrived.map((r) => r.authorization)).toEqual(['Bearer access-1', 'Bearer access-2']);

    await change({ status: 'unauthenticated', accessToken: null });
    expect(value()).toMatchObject({ status: null, isComplete: false, isLoading: false });
  });

  it('counts an answer without "completed" as not complete', async () => {
    service.on('GET /api/onboarding/status', json(200, { current_step: 3 }));
    const { value } = mount('authenticated');
    await settle();
    expect(value()).toMatchObject({ isComplete: false, currentStep: 3, statusUnknown: false });
  });

  it('reports a failed first read as unknown and reads again by itself until it gets an answer', async () => {
    let answer = json(503, { detail: 'down' });
    service.on('GET /api/onboarding/status', () => answer.clone());
    const { value } = mount('authenticated');
    await settle();
    expect(value()).toMatchObject({ status: null, statusUnknown: true, isLoading: false, error: 'API Error 503: down' });
    await act(async () => void (await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS)));
    await settle();
    expect(service.count('GET /api/onboarding/status')).toBe(2);
    expect(value().statusUnknown).toBe(true);
    answer = json(200, { completed: false, current_step: 0 });
    // The pause has doubled.
    await act(async () => void (await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS * 2)));
    await settle();
    expect(value()).toMatchObject({ statusUnknown: false, isComplete: false, error: null });
    await act(async () => void (await vi.advanceTimersByTimeAsync(120_000)));
    expect(service.count('GET /api/onboarding/status')).toBe(3);
  });

  it('keeps the previous status when a later read fails', async () => {
    service.on('GET /api/onboarding/status', json(200, { completed: true }));
    const { value, change } = mount('authenticated');
    await settle();
    service.offline = true;
    await change({ accessToken: 'access-2' });
    expect(value()).toMatchObject({ isComplete: true, statusUnknown: false, error: 'Failed to fetch' });
  });
});

describe('the sending operations', () => {
  const operations: [string, (v: OnboardingContextValue) => Promise<boolean>, string, keyof ReturnType<typeof getOnboardingClient>][] = [
    ['saveSurvey', (v) => v.saveSurvey({ discovery_source: 'friend', discovery_source_detail: null, profession: 'x', typing_apps: [] }), 'Failed to save survey', 'saveSurvey'],
    ['savePrivacyConsent', (v) => v.savePrivacyConsent(true), 'Failed to save privacy consent', 'savePrivacyConsent'],
    ['saveLanguages', (v) => v.saveLanguages(['en']), 'Failed to save languages', 'saveLanguages'],
    ['completeStep', (v) => v.completeStep(4), 'Failed to complete step', 'complete'],
    ['skipOnboarding', (v) => v.skipOnboarding(), 'Failed to skip onboarding', 'skip'],
  ];

  it.each(operations)('%s answers true and reads the status again, or false with its fallback text', async (_name, run, fallback, method) => {
    service.on('GET /api/onboarding/status', json(200, { completed: false }));
    service.on('POST /api/onboarding/survey', json(200, {})).on('POST /api/onboarding/privacy-consent', json(200, {}));
    service.on('POST /api/onboarding/languages', json(200, {})).on('POST /api/onboarding/complete', json(200, {}));
    service.on('POST /api/onboarding/skip', json(200, {}));
    const { value } = mount('authenticated');
    await settle();
    let ok: boolean | undefined;
    await act(async () => void (ok = await run(value())));
    expect(ok).toBe(true);
    expect(service.count('GET /api/onboarding/status')).toBe(2);

    vi.spyOn(getOnboardingClient(), method as 'skip').mockRejectedValueOnce({});
    await act(async () => void (ok = await run(value())));
    expect(ok).toBe(false);
    expect(value().error).toBe(fallback);
    expect(service.count('GET /api/onboarding/status')).toBe(2);
  });
});

it('fails outside its provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => useOnboardingContext())).toThrow('useOnboardingContext must be used within an OnboardingProvider');
});
