// The service's error texts that the sign-in and account pages translate. A message matches only
// whole and with the same case: a loose match could show a wrong reason for a refusal.
export const authErrorKeys: Readonly<Record<string, string>> = {
  'Invalid email or password': 'auth.login.invalidCredentials',
  'Email already registered': 'auth.register.emailExists',
  'Invalid or expired verification code': 'auth.verifyEmail.invalidCode',
  'Invalid or expired verification link': 'auth.verifyEmail.invalidCode',
  'Invalid reset code': 'auth.resetPassword.invalidCode',
  'Invalid or expired reset code': 'auth.resetPassword.invalidCode',
  'Invalid or expired reset link': 'auth.resetPassword.invalidCode',
  'Current password is incorrect': 'account.security.incorrectPassword',
  'Password is incorrect': 'account.security.incorrectPassword',
  'New password must be different from current password': 'account.security.samePassword',
  'Account does not have a password set': 'account.security.noPassword',
  'New email must be different from current email': 'account.security.sameEmail',
  'Email address is already registered': 'account.security.emailExists',
  'User not found': 'auth.login.invalidCredentials',
  'Invalid or expired refresh token': 'auth.errors.sessionExpired',
};

export type Translate = (key: string, options?: Record<string, unknown>) => string;

// "auth." keys are texts of the sign-in pages (namespace common), "account." ones of the account
// page (namespace settings).
const namespaceOf = (key: string) => (key.startsWith('account.') ? 'settings' : 'common');

// The caller's translator only knows its own namespace, so a row of the other one gives the
// caller's fallback rather than a raw key.
export function translateAuthError(message: string | null | undefined, translate: Translate, fallbackKey: string): string {
  const key = Object.hasOwn(authErrorKeys, message ?? '') ? authErrorKeys[message as string] : undefined;
  if (!key || namespaceOf(key) !== namespaceOf(fallbackKey)) return translate(fallbackKey);
  return translate(key);
}

// The message of a thrown service error, or an empty text.
export const errorMessage = (error: unknown): string => (error instanceof Error ? error.message : '');
