import type { Translate } from './authErrors';

export type PasswordKeySet = 'common' | 'settings';
export type PasswordStrength = 'weak' | 'medium' | 'strong';

const rules: { holds: (password: string) => boolean; common: string; settings: string }[] = [
  { holds: (p) => p.length >= 8, common: 'auth.validation.minLength', settings: 'account.security.requirements.length' },
  { holds: (p) => /[A-Z]/.test(p), common: 'auth.validation.uppercase', settings: 'account.security.requirements.uppercase' },
  { holds: (p) => /[a-z]/.test(p), common: 'auth.validation.lowercase', settings: 'account.security.requirements.lowercase' },
  { holds: (p) => /[0-9]/.test(p), common: 'auth.validation.number', settings: 'account.security.requirements.number' },
];

// The translated message of the first rule the password breaks, or undefined when it keeps them all.
export function validatePassword(password: string, translate: Translate, keys: PasswordKeySet = 'common'): string | undefined {
  const broken = rules.find((rule) => !rule.holds(password));
  return broken && translate(broken[keys]);
}

export function getPasswordStrength(password: string): PasswordStrength {
  if (password.length < 8) return 'weak';
  const points = [/[A-Z]/, /[a-z]/, /[0-9]/, /[^A-Za-z0-9]/].filter((pattern) => pattern.test(password)).length
    + (password.length >= 12 ? 1 : 0);
  return points >= 4 ? 'strong' : points === 3 ? 'medium' : 'weak';
}
