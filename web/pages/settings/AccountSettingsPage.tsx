import { Check, Lock, LogOut, Mail, Pencil, User, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { translateAuthError, errorMessage } from '../../components/auth/authErrors';
import { CodeInput } from '../../components/auth/CodeInput';
import { LabeledInput, LabeledPasswordInput } from '../../components/auth/LabeledInput';
import { validatePassword } from '../../components/auth/password';
import { PasswordStrengthMeter } from '../../components/auth/PasswordStrengthMeter';
import { AppleMark, GoogleMark, MicrosoftMark } from '../../components/auth/ProviderMarks';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';
import { SignOutIncompleteError, useAuth } from '../../providers/AuthProvider';
import { SettingsCard, SettingsSection, SettingsSubpage } from './SettingsSubpage';

const PROVIDERS = [
  { id: 'google', Mark: GoogleMark },
  { id: 'apple', Mark: AppleMark },
  { id: 'microsoft', Mark: MicrosoftMark },
] as const;

// The session ended but the stored tokens stayed: said once the sign-in page has replaced this one.
function reportIncompleteSignOut(error: unknown, t: (key: string) => string): boolean {
  if (!(error instanceof SignOutIncompleteError)) return false;
  toast.error(t('account.security.signOutIncomplete'), { duration: 10000 });
  return true;
}

function NameSection() {
  const { t } = useTranslation('settings');
  const { user, updateProfile } = useAuth();
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(user?.name ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const close = () => {
    setName(user?.name ?? '');
    setError('');
    setEditing(false);
  };

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    setSaving(true);
    setError('');
    try {
      await updateProfile({ name: trimmed });
      setEditing(false);
    } catch (failure) {
      setError(errorMessage(failure) || t('account.personal.failedUpdateName'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsSection title={t('account.personal.nameSection')}>
      <SettingsCard data-section="name">
        {!editing ? (
          <div className="flex items-center gap-3">
            <User className="h-5 w-5 text-muted-foreground" aria-hidden="true" />
            <div className="flex-1">
              <p className="text-xs text-muted-foreground">{t('account.personal.name')}</p>
              <p className="font-medium" data-slot="name">{user?.name || t('account.personal.notSet')}</p>
            </div>
            <Button variant="secondary" size="sm" icon={<Pencil className="h-3.5 w-3.5" aria-hidden="true" />} onClick={() => setEditing(true)}>
              {t('account.personal.edit')}
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between">
              <p className="text-xs text-muted-foreground">{t('account.personal.name')}</p>
              <button type="button" onClick={close} className="cursor-pointer text-muted-foreground hover:text-foreground">
                <X className="h-4 w-4" aria-hidden="true" />
                <span className="sr-only">{t('account.personal.close')}</span>
              </button>
            </div>
            <div className="flex items-start gap-2">
              <LabeledInput
                value={name}
                onChange={(event) => setName(event.target.value)}
                placeholder={t('account.personal.namePlaceholder')}
                disabled={saving}
                error={error}
              />
              <Button size="sm" className="mt-2" disabled={saving || !name.trim()} onClick={() => void save()}>
                {saving ? t('common.saving') : t('account.personal.save')}
              </Button>
            </div>
          </div>
        )}
      </SettingsCard>
    </SettingsSection>
  );
}

function EmailSection() {
  const { t } = useTranslation('settings');
  const { user, requestEmailChange, verifyEmailChange } = useAuth();
  const [editing, setEditing] = useState(false);
  const [newEmail, setNewEmail] = useState('');
  const [password, setPassword] = useState('');
  const [requesting, setRequesting] = useState(false);
  const [codeSent, setCodeSent] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [verifying, setVerifying] = useState(false);

  const close = () => {
    setNewEmail('');
    setPassword('');
    setError('');
    setCodeSent(false);
    setEditing(false);
  };

  const send = async () => {
    const address = newEmail.trim();
    if (!address || !password) return;
    setRequesting(true);
    setError('');
    try {
      const answer = await requestEmailChange(address, password);
      if (answer.success) {
        setCodeSent(true);
        setPassword('');
      } else {
        setError(translateAuthError(answer.message, t, 'account.personal.failedRequestEmailChange'));
      }
    } catch (failure) {
      setError(translateAuthError(errorMessage(failure), t, 'account.personal.failedRequestEmailChange'));
    } finally {
      setRequesting(false);
    }
  };

  const verify = async (code: string) => {
    setVerifying(true);
    setError('');
    try {
      const answer = await verifyEmailChange(code);
      if (answer.success) setSuccess(t('account.personal.emailChangedSuccess'));
      else setError(answer.message || t('account.personal.invalidVerificationCode'));
    } catch (failure) {
      if (!reportIncompleteSignOut(failure, t)) setError(errorMessage(failure) || t('account.personal.failedVerifyCode'));
    } finally {
      setVerifying(false);
    }
  };

  const closeButton = (
    <button type="button" onClick={close} className="cursor-pointer text-muted-foreground hover:text-foreground">
      <X className="h-4 w-4" aria-hidden="true" />
      <span className="sr-only">{t('account.personal.close')}</span>
    </button>
  );

  return (
    <SettingsSection title={t('account.personal.emailSection')}>
      <SettingsCard data-section="email">
        {!editing ? (
          <div className="flex items-center gap-3">
            <Mail className="h-5 w-5 text-muted-foreground" aria-hidden="true" />
            <div className="flex-1">
              <p className="text-xs text-muted-foreground">{t('account.personal.email')}</p>
              <p className="font-medium" data-slot="email">{user?.email}</p>
            </div>
            <Button variant="secondary" size="sm" icon={<Pencil className="h-3.5 w-3.5" aria-hidden="true" />} onClick={() => setEditing(true)}>
              {t('account.personal.edit')}
            </Button>
          </div>
        ) : !codeSent ? (
          <div className="flex flex-col gap-3">
            <div className="flex items-center justify-between">
              <div>
                <p className="text-xs text-muted-foreground">{t('account.personal.email')}</p>
                <p className="font-medium">{user?.email}</p>
              </div>
              {closeButton}
            </div>
            <LabeledInput
              type="email"
              label={t('account.personal.newEmailLabel')}
              placeholder={t('account.personal.newEmailPlaceholder')}
              value={newEmail}
              onChange={(event) => setNewEmail(event.target.value)}
              disabled={requesting}
            />
            <LabeledPasswordInput
              label={t('account.personal.passwordToConfirm')}
              placeholder={t('account.personal.passwordToConfirmPlaceholder')}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              disabled={requesting}
              error={error}
            />
            <p className="text-xs text-muted-foreground">{t('account.personal.emailChangeNote')}</p>
            <Button size="sm" className="self-end" disabled={requesting || !newEmail.trim() || !password} onClick={() => void send()}>
              {requesting ? t('common.sending') : t('account.personal.sendVerification')}
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            <div className="flex items-center gap-3">
              <Mail className="h-5 w-5 text-brand-primary" aria-hidden="true" />
              <div className="flex-1">
                <p className="font-medium">{t('account.personal.verifyNewEmail')}</p>
                <p className="text-sm text-muted-foreground">{t('account.personal.codeSentTo', { email: newEmail })}</p>
              </div>
              {closeButton}
            </div>
            <CodeInput onComplete={(code) => void verify(code)} disabled={verifying} error={error !== ''} />
            {error && <p className="text-center text-sm text-destructive" role="alert">{error}</p>}
            {success && <p className="text-center text-sm text-green-600">{success}</p>}
            {verifying && <Spinner className="mx-auto" />}
          </div>
        )}
      </SettingsCard>
    </SettingsSection>
  );
}

function ConnectedAccountsSection() {
  const { t } = useTranslation('settings');
  const { user } = useAuth();
  const linked = Array.isArray(user?.linked_accounts) ? user.linked_accounts : [];
  return (
    <SettingsSection title={t('account.connectedAccounts.section')}>
      <SettingsCard>
        <p className="mb-3 text-sm text-muted-foreground">{t('account.connectedAccounts.description')}</p>
        <ul className="flex flex-col gap-3">
          {PROVIDERS.map(({ id, Mark }) => {
            const connected = linked.some((entry) => entry?.provider === id);
            return (
              <li key={id} className="flex items-center gap-3" data-provider={id} data-connected={connected}>
                <Mark className="h-5 w-5" />
                <span className="flex-1 font-medium">{t(`account.connectedAccounts.${id}`)}</span>
                {connected ? (
                  <span className="flex items-center gap-1 text-sm text-green-600">
                    <Check className="h-4 w-4" aria-hidden="true" />
                    {t('account.connectedAccounts.connected')}
                  </span>
                ) : (
                  <span className="text-sm text-muted-foreground">{t('account.connectedAccounts.notConnected')}</span>
                )}
              </li>
            );
          })}
        </ul>
      </SettingsCard>
    </SettingsSection>
  );
}

function PasswordSection() {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const { changePassword } = useAuth();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  const update = async () => {
    setError('');
    setSuccess('');
    const broken = validatePassword(next, t, 'settings');
    if (broken) return setError(broken);
    if (next !== confirm) return setError(t('account.security.passwordsDoNotMatch'));
    setSaving(true);
    try {
      const answer = await changePassword(current, next);
      if (answer.success) {
        setCurrent('');
        setNext('');
        setConfirm('');
        setSuccess(t('account.security.passwordChangedSuccess'));
      } else {
        setError(translateAuthError(answer.message, t, 'account.security.failedChangePassword'));
      }
    } catch (failure) {
      if (!reportIncompleteSignOut(failure, t))
        setError(translateAuthError(errorMessage(failure), t, 'account.security.failedChangePassword'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsSection title={t('account.security.passwordSection')}>
      <SettingsCard data-section="password" className="flex flex-col gap-3">
        <div className="flex items-center gap-3">
          <Lock className="h-5 w-5 text-muted-foreground" aria-hidden="true" />
          <div>
            <p className="font-medium">{t('account.security.changePassword')}</p>
            <p className="text-sm text-muted-foreground">{t('account.security.passwordDescription')}</p>
          </div>
        </div>
        <LabeledPasswordInput
          label={t('account.security.currentPassword')}
          placeholder={t('account.security.currentPasswordPlaceholder')}
          value={current}
          onChange={(event) => setCurrent(event.target.value)}
          disabled={saving}
        />
        <div>
          <LabeledPasswordInput
            label={t('account.security.newPassword')}
            placeholder={t('account.security.newPasswordPlaceholder')}
            value={next}
            onChange={(event) => setNext(event.target.value)}
            disabled={saving}
          />
          <PasswordStrengthMeter password={next} texts="settings" />
          <p className="mt-1 text-xs text-muted-foreground">{t('account.security.requirements.hint')}</p>
        </div>
        <LabeledPasswordInput
          label={t('account.security.confirmPassword')}
          placeholder={tc('form.placeholders.confirmNewPassword')}
          value={confirm}
          onChange={(event) => setConfirm(event.target.value)}
          disabled={saving}
        />
        {error && <p className="text-sm text-destructive" role="alert">{error}</p>}
        {success && <p className="text-sm text-green-600">{success}</p>}
        <Button size="sm" className="self-end" disabled={saving || !current || !next || !confirm} onClick={() => void update()}>
          {saving ? t('common.saving') : t('account.security.updatePassword')}
        </Button>
      </SettingsCard>
    </SettingsSection>
  );
}

function SessionSection() {
  const { t } = useTranslation('settings');
  const { logout } = useAuth();
  const signOut = async () => {
    try {
      await logout();
    } catch {
      toast.error(t('account.security.signOutIncomplete'), { duration: 10000 });
    }
  };
  return (
    <SettingsSection title={t('account.security.sessionSection')}>
      <SettingsCard className="flex items-center gap-3">
        <div className="rounded-full bg-destructive/10 p-2">
          <LogOut className="h-5 w-5 text-destructive" aria-hidden="true" />
        </div>
        <div className="flex-1">
          <p className="font-medium">{t('account.security.logout')}</p>
          <p className="text-sm text-muted-foreground">{t('account.security.logoutDescription')}</p>
        </div>
        <Button variant="secondary" size="sm" onClick={() => void signOut()}>
          {t('account.security.logoutButton')}
        </Button>
      </SettingsCard>
    </SettingsSection>
  );
}

export function AccountSettingsPage() {
  const { t } = useTranslation('settings');
  const { user } = useAuth();
  return (
    <SettingsSubpage page="AccountSettingsPage" title={t('account.title')} subtitle={t('account.subtitle')}>
      <NameSection />
      <EmailSection />
      <ConnectedAccountsSection />
      {user?.has_password !== false && <PasswordSection />}
      <SessionSection />
    </SettingsSubpage>
  );
}
