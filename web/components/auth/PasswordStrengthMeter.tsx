import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { getPasswordStrength, type PasswordKeySet, type PasswordStrength } from './password';

const levels: Record<PasswordStrength, { bars: number; colour: string }> = {
  weak: { bars: 1, colour: 'bg-destructive' },
  medium: { bars: 2, colour: 'bg-yellow-500' },
  strong: { bars: 3, colour: 'bg-green-500' },
};

const texts: Record<PasswordKeySet, { label: string; level: (strength: PasswordStrength) => string }> = {
  common: { label: 'auth.register.passwordStrengthLabel', level: (s) => `auth.password.strength.${s}` },
  settings: { label: 'account.security.strength.label', level: (s) => `account.security.strength.${s}` },
};

export function PasswordStrengthMeter({
  password,
  texts: textSet = 'common',
  showHint = false,
}: {
  password: string;
  texts?: PasswordKeySet;
  showHint?: boolean;
}) {
  const { t } = useTranslation(textSet);
  // The meter's lines keep their place while the field is empty, hidden, so that the first key does
  // not push the form's button down under a pointer on its way to it.
  const empty = !password;
  const strength = getPasswordStrength(password);
  const level = levels[strength];
  return (
    <div
      className={mergeClassNames('mt-2', empty && 'invisible')}
      aria-hidden={empty || undefined}
      data-strength={empty ? undefined : strength}
      data-strength-meter
    >
      <div className="flex gap-1">
        {[1, 2, 3].map((bar) => (
          <div
            key={bar}
            data-lit={(!empty && bar <= level.bars) || undefined}
            className={mergeClassNames(
              'h-1 flex-1 rounded-full transition-colors',
              !empty && bar <= level.bars ? level.colour : 'bg-muted',
            )}
          />
        ))}
      </div>
      <p className="mt-1 text-xs text-muted-foreground">
        {t(texts[textSet].label)} <span className="font-medium">{empty ? '\u00a0' : t(texts[textSet].level(strength))}</span>
      </p>
      {showHint && <p className="mt-1 text-xs text-muted-foreground">{t('auth.register.passwordHint')}</p>}
    </div>
  );
}
