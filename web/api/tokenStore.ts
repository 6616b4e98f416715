// The session's tokens between runs: key "tokens" of the store file ".auth.dat". The store plug-in
// writes the file user-only and atomically. Reading never fails its caller; writing and clearing log
// the failure (never the tokens) and carry on.
import { loadStore, type Store } from '../lib/bridge';
import type { AuthTokens } from './auth';

const STORE_FILE = '.auth.dat';
const TOKENS_KEY = 'tokens';
// The address of a registration whose code has not been entered yet; it lives and ends with the
// session's tokens, so a restart returns to the code page.
const PENDING_VERIFICATION_KEY = 'pendingVerification';
// Who the session belongs to, as the service last said: with the service out of reach at start the
// local history is still the user's own.
const KNOWN_USER_KEY = 'user';

export interface KnownUser {
  id: string;
  email: string;
  name?: string | null;
}

let opened: Promise<Store> | undefined;

function store(): Promise<Store> {
  opened ??= loadStore(STORE_FILE).catch((error: unknown) => {
    opened = undefined;
    throw error;
  });
  return opened;
}

function isAuthTokens(value: unknown): value is AuthTokens {
  const record = value as Partial<AuthTokens> | null;
  return (
    typeof record === 'object' &&
    record !== null &&
    typeof record.accessToken === 'string' &&
    typeof record.refreshToken === 'string' &&
    typeof record.expiresAt === 'number'
  );
}

export const tokenStore = {
  async getTokens(): Promise<AuthTokens | null> {
    try {
      const value = await (await store()).get<unknown>(TOKENS_KEY);
      return isAuthTokens(value) ? value : null;
    } catch {
      return null;
    }
  },

  async setTokens(tokens: AuthTokens): Promise<void> {
    try {
      const s = await store();
      await s.set(TOKENS_KEY, tokens);
      await s.save();
    } catch (error) {
      console.error('Failed to persist tokens:', error);
    }
  },

  async clearTokens(): Promise<void> {
    try {
      await this.removeTokens();
    } catch (error) {
      console.error('Failed to clear tokens:', error);
    }
  },

  // As clearTokens, but the failure reaches the caller: sign-out must know whether the file still
  // holds the tokens. A pending verification ends with them.
  async removeTokens(): Promise<void> {
    const s = await store();
    await s.delete(TOKENS_KEY);
    await s.delete(PENDING_VERIFICATION_KEY);
    await s.delete(KNOWN_USER_KEY);
    await s.save();
  },

  async getKnownUser(): Promise<KnownUser | null> {
    try {
      const value = (await (await store()).get<unknown>(KNOWN_USER_KEY)) as Partial<KnownUser> | null;
      return value && typeof value.id === 'string' && typeof value.email === 'string'
        ? { id: value.id, email: value.email, name: value.name ?? null }
        : null;
    } catch {
      return null;
    }
  },

  async setKnownUser(user: KnownUser): Promise<void> {
    try {
      const s = await store();
      await s.set(KNOWN_USER_KEY, { id: user.id, email: user.email, name: user.name ?? null });
      await s.save();
    } catch (error) {
      console.error('Failed to keep the signed-in user:', error);
    }
  },

  // The address waiting for its code, or null (also when the store cannot be read).
  async getPendingVerification(): Promise<string | null> {
    try {
      const value = await (await store()).get<unknown>(PENDING_VERIFICATION_KEY);
      return typeof value === 'string' && value !== '' ? value : null;
    } catch {
      return null;
    }
  },

  // Null ends it. A failed write is logged: the service's own answer still tells at the next start.
  async setPendingVerification(email: string | null): Promise<void> {
    try {
      const s = await store();
      if (email === null) await s.delete(PENDING_VERIFICATION_KEY);
      else await s.set(PENDING_VERIFICATION_KEY, email);
      await s.save();
    } catch (error) {
      console.error('Failed to keep the pending verification:', error);
    }
  },
};

// Tests start each case with a store that is not yet opened.
export function forgetOpenedStore() {
  opened = undefined;
}
