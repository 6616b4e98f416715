// The stand-in service for the area clients' tests: a signed-in user whose tokens live in the fake
// desktop's token store, the real shared refresh against the stand-in's "/auth/refresh", and the
// requests the service saw.
import { createHash } from 'node:crypto';
// @ts-expect-error the stand-in's harness is plain JavaScript without types
import { launchStandin } from '../../tests/standin/lib/harness.mjs';
import { setAuthBaseUrl } from '../api/auth';
import { refreshStoredTokens, setClientInfo, setRefreshHandler } from '../api/client';
import { forgetOpenedStore, tokenStore } from '../api/tokenStore';
import { installFakeDesktop, removeFakeDesktop, serveStores } from './fakeDesktop';

export const CLIENT_HEADER = 'platform=desktop; channel=dmg; version=2.24.3; os=linux';

export interface LoggedRequest {
  kind: string;
  method: string;
  path: string;
  query: string;
  length: number;
  body?: string;
  contentType: string | null;
  authTokenSha256: string | null;
  headers: Record<string, string>;
}

interface Harness {
  url: string;
  reset(): Promise<void>;
  setScenario(scenario: unknown): Promise<void>;
  account(spec: { email: string }): Promise<{ user: { id: string }; access_token: string; refresh_token: string }>;
  training(userId: string): Promise<unknown[]>;
  log(): Promise<(LoggedRequest & { kind: string; name?: string; value?: string; filename?: string; type?: string })[]>;
  stop(): Promise<void>;
}

// What a request carried: method, path, query and the parsed JSON body.
export const sent = (r: LoggedRequest) => [r.method, r.path, r.query, r.body === undefined ? undefined : JSON.parse(r.body)];

// The error bodies every client's table uses; each client forms its own detail from them.
export const ERROR_BODIES: [string, number, unknown][] = [
  ['a text detail', 404, { detail: 'Transcription not found' }],
  ['a list detail', 422, { detail: [{ loc: ['body', 'id'], msg: 'required' }] }],
  ['an object detail', 400, { detail: { code: 'bad' } }],
  ['an empty detail', 422, { detail: '' }],
  ['no detail', 400, { error: 'bad', code: 7 }],
  ['plain text', 502, 'Bad Gateway'],
  ['an empty body', 500, ''],
];

// The details of the shared reading (a non-empty `detail`, else the JSON body, else the text) for them.
export const SHARED_DETAILS = [
  'Transcription not found',
  '[{"loc":["body","id"],"msg":"required"}]',
  '{"code":"bad"}',
  '{"detail":""}',
  '{"error":"bad","code":7}',
  'Bad Gateway',
  '',
];

export const digest = (token: string) => createHash('sha256').update(token).digest('hex');

export class StandinSession {
  userId = '';
  private since = 0;

  private constructor(readonly harness: Harness) {}

  static async start(): Promise<StandinSession> {
    const session = new StandinSession((await launchStandin()) as Harness);
    const desktop = installFakeDesktop();
    serveStores(desktop);
    desktop.respond('auth_set_token', () => null);
    desktop.respond('plugin:app|version', () => '2.24.3');
    setAuthBaseUrl(session.url);
    setRefreshHandler(refreshStoredTokens);
    setClientInfo({ platform: 'desktop', channel: 'dmg', version: '2.24.3', os: 'linux' });
    return session;
  }

  get url() {
    return this.harness.url;
  }

  // A fresh stand-in with a signed-in user whose tokens are stored.
  async signIn(email = 'dana@example.com') {
    await this.harness.reset();
    const account = await this.harness.account({ email });
    this.userId = account.user.id;
    this.since = 0;
    await tokenStore.setTokens({ accessToken: account.access_token, refreshToken: account.refresh_token, expiresAt: Date.now() + 3_600_000 });
  }

  async accessToken(): Promise<string> {
    return (await tokenStore.getTokens())!.accessToken;
  }

  // The stand-in refuses the current access token until the client refreshes.
  async expireAccess() {
    const res = await fetch(`${this.url}/_standin/expire-access`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ user_id: this.userId }),
    });
    if (!res.ok) throw new Error(`expire-access: ${res.status}`);
  }

  // The position in the log from which requests() reads: what a test step sent, without what came before.
  async mark() {
    this.since = (await this.harness.log()).length;
  }

  setScenario(scenario: unknown) {
    return this.harness.setScenario(scenario);
  }

  async requests(): Promise<LoggedRequest[]> {
    return (await this.harness.log()).slice(this.since).filter((e) => e.kind === 'request');
  }

  async log() {
    return (await this.harness.log()).slice(this.since);
  }

  async stop() {
    setRefreshHandler(undefined);
    setClientInfo(undefined);
    removeFakeDesktop();
    forgetOpenedStore();
    await this.harness.stop();
  }
}
