import { describe, expect, it } from 'vitest';
import i18n from '../../i18n';
import { translateAuthError } from './authErrors';
import { getPasswordStrength, validatePassword } from './password';

const common = i18n.getFixedT('en', 'common');
const settings = i18n.getFixedT('en', 'settings');

describe('translateAuthError', () => {
  it.each([
    { message: 'Email already registered', t: common, fallback: 'auth.register.registrationFailed', shown: 'This email is already registered.' },
    { message: 'Invalid or expired reset code', t: common, fallback: 'auth.resetPassword.failed', shown: 'This reset code is invalid or has expired.' },
    { message: 'Current password is incorrect', t: settings, fallback: 'account.security.requirements.length', shown: 'The current password is incorrect.' },
    { message: 'email already registered', t: common, fallback: 'auth.register.registrationFailed', shown: 'Registration failed' },
    { message: 'Email already registered.', t: common, fallback: 'auth.register.registrationFailed', shown: 'Registration failed' },
    { message: ' Email already registered', t: common, fallback: 'auth.register.registrationFailed', shown: 'Registration failed' },
    { message: '', t: common, fallback: 'auth.verifyEmail.failed', shown: 'Verification failed' },
    { message: undefined, t: common, fallback: 'auth.verifyEmail.failed', shown: 'Verification failed' },
    { message: 'toString', t: common, fallback: 'auth.verifyEmail.failed', shown: 'Verification failed' },
    // A row of the other namespace finds no text in the caller's translator.
    { message: 'Password is incorrect', t: common, fallback: 'auth.login.invalidCredentials', shown: 'Invalid email or password' },
    { message: 'Invalid email or password', t: settings, fallback: 'account.security.incorrectPassword', shown: 'The current password is incorrect.' },
  ])('$message with fallback $fallback shows "$shown"', ({ message, t, fallback, shown }) => {
    expect(translateAuthError(message, t, fallback)).toBe(shown);
  });
});

describe('password rules and strength', () => {
  it.each([
    { password: 'Abc1', rule: 'Password must be at least 8 characters', strength: 'weak' },
    { password: 'Ab1!', rule: 'Password must be at least 8 characters', strength: 'weak' },
    { password: 'abcdefgh', rule: 'Password must contain at least one uppercase letter', strength: 'weak' },
    { password: 'ABCDEFG1', rule: 'Password must contain at least one lowercase letter', strength: 'weak' },
    { password: 'Abcdefgh', rule: 'Password must contain at least one number', strength: 'weak' },
    { password: 'Abcdefg1', rule: undefined, strength: 'medium' },
    { password: 'Abcdefg1!', rule: undefined, strength: 'strong' },
    { password: 'Abcdefghijk1', rule: undefined, strength: 'strong' },
    // é is a letter outside a-z: it counts as "another character", not as lower case.
    { password: 'abcdéfg1', rule: 'Password must contain at least one uppercase letter', strength: 'medium' },
    { password: 'ÄBCDEFG1', rule: 'Password must contain at least one lowercase letter', strength: 'medium' },
  ])('$password: $rule, $strength', ({ password, rule, strength }) => {
    expect(validatePassword(password, common)).toBe(rule);
    expect(validatePassword(password, settings, 'settings')).toBe(rule);
    expect(getPasswordStrength(password)).toBe(strength);
  });

  it('uses the key set it is asked for', () => {
    const keyOf = (key: string) => key;
    expect(validatePassword('short', keyOf)).toBe('auth.validation.minLength');
    expect(validatePassword('short', keyOf, 'settings')).toBe('account.security.requirements.length');
  });
});
