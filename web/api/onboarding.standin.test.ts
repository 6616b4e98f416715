// The onboarding calls against the stand-in service on 127.0.0.1, as the service sees them.
import { afterAll, beforeAll, expect, it } from 'vitest';
// @ts-expect-error the stand-in's harness is plain JavaScript without types
import { launchStandin } from '../../tests/standin/lib/harness.mjs';
import { createHash } from 'node:crypto';
import { setClientInfo } from './client';
import { OnboardingApiError, OnboardingClient } from './onboarding';

interface LoggedRequest {
  kind: string;
  method: string;
  path: string;
  body?: string;
  contentType: string | null;
  authTokenSha256: string | null;
  headers: Record<string, string>;
}

interface StandinHandle {
  url: string;
  reset(): Promise<void>;
  account(spec: { email: string; onboarded?: boolean }): Promise<{ access_token: string }>;
  setScenario(scenario: unknown): Promise<void>;
  log(): Promise<LoggedRequest[]>;
  stop(): Promise<void>;
}

let standin: StandinHandle;
beforeAll(async () => {
  standin = await launchStandin();
  setClientInfo({ platform: 'desktop', channel: 'dmg', version: '2.24.3', os: 'linux' });
}, 30_000);
afterAll(async () => {
  setClientInfo(undefined);
  await standin?.stop();
});

it('sends each call to its path with its body, the bearer token and the client header', async () => {
  await standin.reset();
  const { access_token: token } = await standin.account({ email: 'onb@example.com', onboarded: false });
  const client = new OnboardingClient({ baseUrl: standin.url, getAccessToken: async () => token });
  expect(await client.getStatus()).toEqual({ completed: false, current_step: 0 });
  const survey = { discovery_source: 'other', discovery_source_detail: ' a flyer ', profession: 'developer', typing_apps: ['email'] };
  await client.saveSurvey(survey);
  await client.savePrivacyConsent(false);
  await client.saveLanguages(['en', 'de']);
  await client.saveLanguages(['pt'], true);
  await client.complete(4);
  await client.complete();
  await client.skip();
  expect(await client.getStatus()).toMatchObject({ completed: true, current_step: 4 });

  const sent = (await standin.log()).filter((e) => e.kind === 'request' && e.method !== 'OPTIONS');
  expect(sent.map((e) => [e.method, e.path, e.body === undefined ? undefined : JSON.parse(e.body)])).toEqual([
    ['GET', '/api/onboarding/status', undefined],
    ['POST', '/api/onboarding/survey', survey],
    ['POST', '/api/onboarding/privacy-consent', { training_data_consent: false }],
    ['POST', '/api/onboarding/languages', { preferred_languages: ['en', 'de'] }],
    ['POST', '/api/onboarding/languages', { preferred_languages: ['pt'], auto_detect: true }],
    ['POST', '/api/onboarding/complete', { step: 4 }],
    ['POST', '/api/onboarding/complete', {}],
    ['POST', '/api/onboarding/skip', undefined],
    ['GET', '/api/onboarding/status', undefined],
  ]);
  for (const request of sent) {
    expect(request.authTokenSha256).toBe(createHash('sha256').update(token).digest('hex'));
    expect(request.contentType).toBe('application/json');
    expect(request.headers['x-voxlane-client']).toBe('platform=desktop; channel=dmg; version=2.24.3; os=linux');
  }
});

it('fails with the area error carrying the status and detail', async () => {
  await standin.reset();
  await standin.setScenario({ '/api/onboarding/status': { default: { status: 503, body: { detail: 'Maintenance' } } } });
  const client = new OnboardingClient({ baseUrl: standin.url, getAccessToken: async () => 'whatever' });
  const failure = await client.getStatus().catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(OnboardingApiError);
  expect(failure).toMatchObject({ status: 503, detail: 'Maintenance', message: 'API Error 503: Maintenance' });
});
