// What every call to the service shares: the base address, the client-identification header, the one
// shared token refresh, the hand-over of each new access token to the native side, and the common
// shape of the area clients.
import { appVersion } from '../lib/appVersion';
import { invoke } from '../lib/bridge';
import {
  authRefresh,
  isAuthFailure,
  mapTokenResponse,
  setAuthBaseUrl,
  withoutTrailingSlash,
  type AuthTokens,
} from './auth';
import { platformFetch } from './platformFetch';
import { tokenStore } from './tokenStore';

// ---- Base addresses ----------------------------------------------------------------------------

// Fixed by the build: the API address, and its WebSocket twin for the sockets' paths.
export const API_BASE_URL: string = __VOXLANE_API_BASE_URL__;
export const WS_BASE_URL: string = __VOXLANE_WS_BASE_URL__;

// The version the service is told in the client-identification header until the native side has
// reported the program's own (they are the same release; the header is needed before the answer).
const CLIENT_VERSION = '2.24.3';

let apiBaseUrl = '';

export function setApiBaseUrl(url: string) {
  apiBaseUrl = withoutTrailingSlash(url);
}

export function getApiBaseUrl(): string {
  return apiBaseUrl;
}

// ---- Client identification ---------------------------------------------------------------------

export interface ClientInfo {
  platform: string;
  channel: string;
  version: string;
  os?: string;
}

const CLIENT_INFO_KEYS = ['platform', 'channel', 'version', 'os'] as const;

let clientInfo: ClientInfo | undefined;

export function setClientInfo(info: ClientInfo | undefined) {
  clientInfo = info;
}

// "platform=desktop; channel=dmg; version=2.24.3; os=linux", or undefined when nothing is known.
export function getClientHeader(): string | undefined {
  if (!clientInfo) return undefined;
  const pairs = CLIENT_INFO_KEYS.flatMap((key) => {
    const value = clientInfo?.[key];
    return value ? [`${key}=${value}`] : [];
  });
  return pairs.length > 0 ? pairs.join('; ') : undefined;
}

export function detectOsString(
  userAgent: string | undefined = (globalThis as { navigator?: { userAgent?: string } }).navigator?.userAgent,
): string | undefined {
  if (!userAgent) return undefined;
  const mac = /Mac OS X (\d+)[_.](\d+)/.exec(userAgent);
  if (mac) return `macos-${mac[1]}.${mac[2]}`;
  const windows = /Windows NT (\d+)/.exec(userAgent);
  if (windows) return `windows-${windows[1]}`;
  if (/linux/i.test(userAgent)) return 'linux';
  return undefined;
}

// ---- Path segments -----------------------------------------------------------------------------

// A path whose interpolated values (ids, tokens) are each encoded as one segment, so that an id with
// "/", "?" or "#" can never reach another resource: apiPath`/api/teams/${teamId}/members`.
export function apiPath(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  return strings.reduce((path, part, i) => path + part + (i < values.length ? pathSegment(values[i]) : ''), '');
}

export function pathSegment(value: string | number): string {
  return encodeURIComponent(String(value));
}

// ---- The native side's token -------------------------------------------------------------------

// Never fails: the web side carries on when the native side does not answer.
export async function pushTokenToBackend(token: string | null | undefined): Promise<void> {
  try {
    await invoke('auth_set_token', { token: token ?? null });
  } catch {
    // The native side keeps its previous token; the next hand-over replaces it.
  }
}

// ---- The session's current token ---------------------------------------------------------------

// The token the session holds right now. The session provider sets it whenever its own copy changes,
// and the shared refresh sets it before its callers resume, so that a request repeated after a
// refresh builds its headers with the new token.
let sessionToken: string | null = null;
type TokenListener = (tokens: AuthTokens) => void;
const refreshListeners = new Set<TokenListener>();

export function setSessionToken(token: string | null) {
  sessionToken = token;
}

export async function sessionAccessToken(): Promise<string | null> {
  return sessionToken;
}

// Called with the tokens of every refresh that stored new ones; the returned function stops it.
export function onTokensRefreshed(listener: TokenListener): () => void {
  refreshListeners.add(listener);
  return () => refreshListeners.delete(listener);
}

// ---- The one refresh ---------------------------------------------------------------------------

// The refresh token rotates: a second POST "/auth/refresh" with the same token would be refused and
// sign the user out. So every refresh in the interface — the area clients' 401 handling, the session
// start, the periodic check, ensureValidToken, refreshTokens — joins the one in flight. The stored
// tokens are read inside the flight, never before it, so a caller that comes just after a refresh
// sends the token that refresh stored.
let refreshInFlight: Promise<AuthTokens | null> | undefined;
// Moves on at every sign-in and sign-out: a refresh that started for an earlier session must not
// store its answer over the new session's tokens (or bring tokens back after a sign-out).
let sessionGeneration = 0;

export function invalidatePendingRefresh() {
  sessionGeneration += 1;
}

// The new tokens, stored and handed over; null when nothing (or no refresh token) is stored. The
// refresh's own failure (an AuthError or a network error) reaches every caller that joined.
export function refreshSessionTokens(): Promise<AuthTokens | null> {
  refreshInFlight ??= (async () => {
    try {
      const generation = sessionGeneration;
      const stored = await tokenStore.getTokens();
      if (!stored?.refreshToken) return null;
      const tokens = mapTokenResponse(await authRefresh({ refresh_token: stored.refreshToken }));
      if (generation !== sessionGeneration) return null;
      await tokenStore.setTokens(tokens);
      setSessionToken(tokens.accessToken);
      for (const listener of [...refreshListeners]) listener(tokens);
      await pushTokenToBackend(tokens.accessToken);
      return tokens;
    } finally {
      refreshInFlight = undefined;
    }
  })();
  return refreshInFlight;
}

type RefreshHandler = () => Promise<boolean>;

let refreshHandler: RefreshHandler | undefined;
let handlerInFlight: Promise<boolean> | undefined;
// The refreshes that have ended, and the last one's answer.
let refreshesEnded = 0;
let lastRefreshOk = false;

export function setRefreshHandler(handler: RefreshHandler | undefined) {
  refreshHandler = handler;
}

// How many refreshes have ended so far: a call notes it before it goes out.
export function refreshesSoFar(): number {
  return refreshesEnded;
}

// The installed handler's answer, run once for every caller that arrives while it runs. A caller
// whose call went out before a refresh that has ended since (`sentAfter` is refreshesSoFar() at
// the send) takes that refresh's answer: its 401 was for the token that refresh replaced, and a
// second refresh would only rotate the tokens again. Several 401s of calls sent together share one
// refresh however late the service answers them.
export function refreshOnce(sentAfter?: number): Promise<boolean> {
  const handler = refreshHandler;
  if (!handler) return Promise.resolve(false);
  if (!handlerInFlight && sentAfter !== undefined && refreshesEnded > sentAfter) return Promise.resolve(lastRefreshOk);
  handlerInFlight ??= (async () => {
    lastRefreshOk = false;
    try {
      lastRefreshOk = await handler();
      return lastRefreshOk;
    } finally {
      refreshesEnded += 1;
      handlerInFlight = undefined;
    }
  })();
  return handlerInFlight;
}

// The handler installed at configuration: true when fresh tokens were obtained and stored. Fails
// quietly; nothing is cleared and nobody is signed out here.
export async function refreshStoredTokens(): Promise<boolean> {
  try {
    return (await refreshSessionTokens()) !== null;
  } catch {
    return false;
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Fresh tokens with retries after 1 s, 2 s and 4 s (maxRetries 3: four attempts), or null: at once
// when nothing is stored or the service refuses the refresh token, else after the last attempt.
export async function refreshWithRetry(maxRetries = 3): Promise<AuthTokens | null> {
  return (await refreshWithRetryOutcome(maxRetries)).tokens;
}

// As refreshWithRetry, telling apart why there are no tokens: `refused` when nothing is stored or the
// service refused the refresh token (the session is over), not when the service could not be reached
// (the stored tokens may still be good once it answers).
export async function refreshWithRetryOutcome(
  maxRetries = 3,
): Promise<{ tokens: AuthTokens; refused: false } | { tokens: null; refused: boolean }> {
  for (let attempt = 0; attempt <= maxRetries; attempt++) {
    try {
      const tokens = await refreshSessionTokens();
      return tokens ? { tokens, refused: false } : { tokens: null, refused: true };
    } catch (error) {
      if (isAuthFailure(error)) return { tokens: null, refused: true };
      if (attempt < maxRetries) await sleep(1000 * 2 ** attempt);
    }
  }
  return { tokens: null, refused: false };
}

// The stored access token, expired or not; null when nothing is stored.
export async function storedAccessToken(): Promise<string | null> {
  return (await tokenStore.getTokens())?.accessToken ?? null;
}

// ---- Area clients ------------------------------------------------------------------------------

export type TokenGetter = () => Promise<string | null | undefined>;

export interface ClientOptions {
  baseUrl?: string;
  getAccessToken?: TokenGetter;
}

// The error of one area: "API Error {status}: {detail}".
export class ApiError extends Error {
  readonly status: number;
  readonly detail: string;

  constructor(status: number, detail: string) {
    super(`API Error ${status}: ${detail}`);
    this.name = new.target.name;
    this.status = status;
    this.detail = detail;
  }
}

export type ApiErrorType = new (status: number, detail: string) => ApiError;

// The detail of a failed answer: the body's text `detail`, else the JSON body written back compactly,
// else the text itself; "Unknown error" when the body cannot be read.
export async function errorDetail(response: Response): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return 'Unknown error';
  }
  try {
    const body = JSON.parse(text) as unknown;
    const detail = (body as { detail?: unknown } | null)?.detail;
    if (detail !== undefined && detail !== null && detail !== '')
      return typeof detail === 'string' ? detail : JSON.stringify(detail);
    return JSON.stringify(body);
  } catch {
    return text;
  }
}

export class ApiClient {
  readonly baseUrl: string;
  protected getAccessToken: TokenGetter;

  constructor(
    private readonly errorType: ApiErrorType,
    options: ClientOptions = {},
  ) {
    this.baseUrl = options.baseUrl ?? getApiBaseUrl();
    this.getAccessToken = options.getAccessToken ?? (async () => null);
  }

  setTokenGetter(getter: TokenGetter) {
    this.getAccessToken = getter;
  }

  async getHeaders(teamId?: string): Promise<Record<string, string>> {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    const token = await this.getAccessToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const client = getClientHeader();
    if (client) headers['X-Voxlane-Client'] = client;
    if (teamId) headers['X-Team-ID'] = teamId;
    return headers;
  }

  // The parsed JSON of a 2xx answer (an empty body fails to parse: the service answers every call
  // with JSON); the area's error otherwise. With `emptyOk` (deletions) a 204 or an empty 2xx body is
  // success and gives null: the service may carry out a deletion without a body to say so.
  async handleResponse<T>(response: Response, emptyOk = false): Promise<T> {
    if (response.ok) {
      if (!emptyOk) return (await response.json()) as T;
      const text = response.status === 204 ? '' : await response.text();
      return (text === '' ? null : JSON.parse(text)) as T;
    }
    throw new this.errorType(response.status, await this.errorDetail(response));
  }

  // The detail of a failed answer; areas whose service family words its errors differently override it.
  protected errorDetail(response: Response): Promise<string> {
    return errorDetail(response);
  }

  // Sends, and on a 401 sends once more after a successful shared refresh; `send` builds its
  // headers each time, so the repeat carries the new token.
  async request<T>(send: () => Promise<Response>, emptyOk = false): Promise<T> {
    const sentAfter = refreshesSoFar();
    const first = await send();
    if (first.status === 401 && (await refreshOnce(sentAfter))) return this.handleResponse<T>(await send(), emptyOk);
    return this.handleResponse<T>(first, emptyOk);
  }

  // One call of the area: `path` begins with "/" (build it with apiPath).
  protected async call<T>(
    method: string,
    path: string,
    options: {
      body?: unknown;
      query?: Record<string, string | number | undefined>;
      teamId?: string;
      emptyOk?: boolean;
    } = {},
  ): Promise<T> {
    const query = Object.entries(options.query ?? {}).filter(([, v]) => v !== undefined);
    const search = query.length ? `?${new URLSearchParams(query.map(([k, v]) => [k, String(v)]))}` : '';
    return this.request<T>(async () =>
      platformFetch(`${this.baseUrl}${path}${search}`, {
        method,
        headers: await this.getHeaders(options.teamId),
        body: options.body === undefined ? undefined : JSON.stringify(options.body),
      }),
      options.emptyOk,
    );
  }
}

// The area's getter: the shared instance, made on first use; options make a new one that replaces it.
export function sharedClient<C>(make: (options?: ClientOptions) => C) {
  let instance: C | undefined;
  return (options?: ClientOptions): C => {
    if (options || !instance) instance = make(options);
    return instance;
  };
}

// ---- Configuration -----------------------------------------------------------------------------

// Clients whose token getter is the stored token from configuration on. A client module registers
// here when it loads; one that loads after configuration gets the getter at once.
const storedTokenClients: (() => ApiClient)[] = [];
let configured = false;

export function registerStoredTokenClient(getClient: () => ApiClient) {
  storedTokenClients.push(getClient);
  if (configured) getClient().setTokenGetter(storedAccessToken);
}

// Run once when the web application loads, before the first page renders.
export function configureServiceClients(apiBase: string = API_BASE_URL) {
  setApiBaseUrl(apiBase);
  const info: ClientInfo = { platform: 'desktop', channel: 'dmg', version: CLIENT_VERSION, os: detectOsString() };
  setClientInfo(info);
  appVersion()
    .then((version) => clientInfo === info && setClientInfo({ ...info, version }))
    .catch(() => undefined);
  setAuthBaseUrl(getApiBaseUrl());
  for (const getClient of storedTokenClients) getClient().setTokenGetter(storedAccessToken);
  setRefreshHandler(refreshStoredTokens);
  configured = true;
}
