// The "/auth" family of the service: sign-in, registration, tokens, the account's own calls. These go
// through one plain request function: no client-identification header, no refresh of their own; the
// session provider and the shared refresh decide what a failure means.
import { platformFetch } from './platformFetch';

export interface TokenResponse {
  access_token: string;
  refresh_token: string;
  expires_in: number;
}

export interface RegisterResponse extends TokenResponse {
  email_sent: boolean;
}

// The stored record; both tokens are opaque text here.
export interface AuthTokens {
  accessToken: string;
  refreshToken: string;
  // Milliseconds since the Unix epoch, by the local clock.
  expiresAt: number;
}

export interface LinkedAccount {
  provider: 'google' | 'apple' | 'microsoft';
  [field: string]: unknown;
}

// Kept whole as the service sends it; these are the fields the interface reads.
export interface AuthUser {
  id: string;
  email: string;
  name?: string | null;
  created_at?: string;
  has_password?: boolean;
  linked_accounts?: LinkedAccount[];
  discovery_source?: string | null;
  [field: string]: unknown;
}

export interface SuccessResponse {
  success: boolean;
  message?: string;
}

export interface ResendVerificationResponse extends SuccessResponse {
  email_sent?: boolean;
  can_resend_in?: number;
}

export class AuthError extends Error {
  readonly status: number;
  readonly detail?: string;

  constructor(message: string, status: number, detail?: string) {
    super(message);
    this.name = 'AuthError';
    this.status = status;
    this.detail = detail;
  }
}

const TOKEN_EXPIRY_MARGIN_MS = 30_000;

let authBaseUrl = '';

// One trailing "/" goes: the callers join paths that begin with "/".
export function withoutTrailingSlash(url: string): string {
  return url.endsWith('/') ? url.slice(0, -1) : url;
}

export function setAuthBaseUrl(url: string) {
  authBaseUrl = withoutTrailingSlash(url);
}

export function getAuthBaseUrl(): string {
  return authBaseUrl;
}

export interface AuthRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: unknown;
}

const nonEmpty = (value: unknown) => value !== undefined && value !== null && value !== '';

// The error of a non-2xx answer: the body's `detail`, else its `message`, else the status text of a
// body that is no JSON; `detail` is kept only when the service sent it as text.
async function authErrorFrom(response: Response): Promise<AuthError> {
  let message = 'An error occurred';
  let detail: string | undefined;
  const text = await response.text().catch(() => '');
  let parsed: unknown;
  let isJson = false;
  try {
    parsed = JSON.parse(text);
    isJson = true;
  } catch {
    isJson = false;
  }
  if (isJson) {
    const body = (typeof parsed === 'object' && parsed !== null ? parsed : {}) as Record<string, unknown>;
    if (nonEmpty(body.detail)) {
      message = typeof body.detail === 'string' ? body.detail : JSON.stringify(body.detail);
      if (typeof body.detail === 'string') detail = body.detail;
    } else if (nonEmpty(body.message)) {
      message = String(body.message);
    }
  } else if (response.statusText) {
    message = response.statusText;
  }
  return new AuthError(message, response.status, detail);
}

// One "/auth" call: the JSON answer of a 2xx, an AuthError otherwise; a network failure reaches the
// caller unchanged.
export async function authRequest<T>(path: string, options: AuthRequestOptions = {}): Promise<T> {
  const init: RequestInit = {
    method: options.method ?? 'GET',
    headers: { ...options.headers, 'Content-Type': 'application/json' },
  };
  if (options.body !== undefined) init.body = JSON.stringify(options.body);
  const response = await platformFetch(`${authBaseUrl}${path}`, init);
  if (!response.ok) throw await authErrorFrom(response);
  return (await response.json()) as T;
}

export function bearerHeader(accessToken: string): Record<string, string> {
  return { Authorization: `Bearer ${accessToken}` };
}

export function mapTokenResponse(response: TokenResponse): AuthTokens {
  return {
    accessToken: response.access_token,
    refreshToken: response.refresh_token,
    expiresAt: Date.now() + response.expires_in * 1000,
  };
}

// Expired 30 s before the service would say so, so that a request sent now still arrives in time.
export function isTokenExpired(tokens: AuthTokens): boolean {
  return Date.now() >= tokens.expiresAt - TOKEN_EXPIRY_MARGIN_MS;
}

// Only the service's refusal of the credentials ends a session; a network failure never does.
export function isAuthFailure(error: unknown): boolean {
  return error instanceof AuthError && (error.status === 401 || error.status === 403);
}

const post = <T>(path: string, body?: unknown, headers?: Record<string, string>) =>
  authRequest<T>(path, { method: 'POST', body, headers });

export const authCheckEmail = (email: string) => post<{ exists: boolean }>('/auth/check-email', { email });

export const authRegister = (data: { email: string; password: string; name?: string; language: string }) =>
  post<RegisterResponse>('/auth/register', data);

export const authLogin = (data: { email: string; password: string }) => post<TokenResponse>('/auth/login', data);

export const authLogout = (accessToken: string) =>
  post<unknown>('/auth/logout', undefined, bearerHeader(accessToken));

export const authRefresh = (data: { refresh_token: string }) => post<TokenResponse>('/auth/refresh', data);

export const authGetMe = (accessToken: string) =>
  authRequest<AuthUser>('/auth/me', { headers: bearerHeader(accessToken) });

export const authVerifyEmail = (data: { email: string; code: string }) =>
  post<SuccessResponse>('/auth/verify-email', data);

export const authResendVerification = (data: { email: string }) =>
  post<ResendVerificationResponse>('/auth/resend-verification', data);

export const authForgotPassword = (data: { email: string }) =>
  post<SuccessResponse>('/auth/forgot-password', data);

export const authResetPassword = (data: { email: string; code: string; new_password: string }) =>
  post<SuccessResponse>('/auth/reset-password', data);

export type ProfileFields = { name: string } | { language: string };

export const authUpdateProfile = (accessToken: string, fields: ProfileFields) =>
  authRequest<AuthUser>('/auth/profile', { method: 'PUT', body: fields, headers: bearerHeader(accessToken) });

export const authChangePassword = (accessToken: string, data: { current_password: string; new_password: string }) =>
  authRequest<SuccessResponse>('/auth/change-password', {
    method: 'PUT',
    body: data,
    headers: bearerHeader(accessToken),
  });

export const authRequestEmailChange = (accessToken: string, data: { new_email: string; password: string }) =>
  post<SuccessResponse>('/auth/request-email-change', data, bearerHeader(accessToken));

export const authVerifyEmailChange = (accessToken: string, data: { code: string }) =>
  post<SuccessResponse>('/auth/verify-email-change', data, bearerHeader(accessToken));
