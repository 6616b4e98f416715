// The training-data submission against the stand-in service: what the body holds, when nothing is
// sent, and the client's refresh and error.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CLIENT_HEADER, StandinSession, digest } from '../../test/standinSession';
import { storedAccessToken } from '../../api/client';
import { TrainingApiError, getTrainingClient } from '../../api/training';
import { setRandomSource } from './anonymizer';
import { EMAIL_ADDRESSES } from './fictionalValues';
import { submitTrainingData } from './submitTrainingData';

// The web view's local storage, where the privacy page keeps the switch (this suite runs in Node to
// start the stand-in).
const stored = new Map<string, string>();
globalThis.localStorage = {
  getItem: (key: string) => stored.get(key) ?? null,
  setItem: (key: string, value: string) => void stored.set(key, value),
  removeItem: (key: string) => void stored.delete(key),
  clear: () => stored.clear(),
  key: (i: number) => [...stored.keys()][i] ?? null,
  get length() {
    return stored.size;
  },
};

let standin: StandinSession;
beforeAll(async () => (standin = await StandinSession.start()), 30_000);
afterAll(async () => standin?.stop());
beforeEach(async () => {
  await standin.signIn();
  getTrainingClient({ baseUrl: standin.url, getAccessToken: storedAccessToken });
  localStorage.clear();
  setRandomSource(() => 0.5);
  await standin.mark();
});
afterEach(() => setRandomSource());

const submissions = async () =>
  (await standin.requests()).filter((r) => r.path === '/api/training-data/submit').map((r) => JSON.parse(r.body!));

describe('submitTrainingData', () => {
  it('sends a new transcription anonymised, without an edited text, in the field order of the body', async () => {
    await submitTrainingData('mail ann@example.com', 'Mail ann@example.com.', undefined, 'en');
    const [request] = (await standin.requests()).filter((r) => r.path === '/api/training-data/submit');
    expect([request.method, request.authTokenSha256, request.headers['x-voxlane-client']]).toEqual([
      'POST', digest(await standin.accessToken()), CLIENT_HEADER,
    ]);
    const body = JSON.parse(request.body!);
    const stand = EMAIL_ADDRESSES[Math.floor(0.5 * EMAIL_ADDRESSES.length)];
    expect(Object.keys(body)).toEqual(['rawText', 'formattedText', 'language', 'piiTypesFound', 'replacementCount', 'appVersion']);
    expect(body).toEqual({
      rawText: `mail ${stand}`,
      formattedText: `Mail ${stand}.`,
      language: 'en',
      piiTypesFound: ['email'],
      replacementCount: 2,
      appVersion: '2.24.3',
    });
  });

  it('sends an edit with all three texts and leaves an unknown language out', async () => {
    await submitTrainingData('on 2024-01-02', 'On 2024-01-02.', 'On 2024-01-02, call 212-555-0187.');
    const [body] = await submissions();
    expect(Object.keys(body)).toEqual(['rawText', 'formattedText', 'editedText', 'piiTypesFound', 'replacementCount']
      .concat('appVersion'));
    expect(body.piiTypesFound).toEqual(['date', 'phone']);
    expect(body.replacementCount).toBe(4);
    expect(body.editedText).not.toContain('212-555-0187');
    expect(await standin.harness.training(standin.userId)).toEqual([body]);
  });

  it.each([
    ['no record', null, 1],
    ['consent on', '{"contributeTrainingData":true}', 1],
    ['a record without the field', '{"other":1}', 1],
    ['a text that is not JSON', '{"contribute', 1],
    ['consent off', '{"contributeTrainingData":false}', 0],
  ])('with %s sends %i submissions', async (_what, stored, count) => {
    if (stored !== null) localStorage.setItem('privacy_settings', stored);
    const answer = await submitTrainingData('plain', 'Plain.');
    expect(await submissions()).toHaveLength(count);
    expect(answer === undefined).toBe(count === 0);
  });

  it('refreshes once on a 401 and throws the area error on a refusal', async () => {
    await standin.expireAccess();
    await submitTrainingData('plain', 'Plain.');
    expect((await standin.requests()).map((r) => `${r.method} ${r.path}`).filter((r) => !r.startsWith('OPTIONS'))).toEqual([
      'POST /api/training-data/submit', 'POST /auth/refresh', 'POST /api/training-data/submit',
    ]);
    await standin.setScenario({ 'POST /api/training-data/submit': { default: { status: 503, body: { detail: 'busy' } } } });
    const failure = await submitTrainingData('plain', 'Plain.').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TrainingApiError);
    expect((failure as TrainingApiError).message).toBe('API Error 503: busy');
  });
});
