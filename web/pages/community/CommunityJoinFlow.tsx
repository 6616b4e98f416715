// Joining the community: a public username the service has confirmed as free, then an optional
// picture, then the join.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AvailabilityNameField } from '../../components/ui/AvailabilityNameField';
import { Button } from '../../components/ui/Button';
import { useCommunity } from '../../providers/CommunityProvider';
import { ProfilePhotoPicker } from './ProfilePhotoPicker';
import { USERNAME_RULES } from './usernameRules';

export function CommunityJoinFlow() {
  const { t } = useTranslation('community');
  const { joinCommunity, checkUsername, uploadImage, profile } = useCommunity();
  const [username, setUsername] = useState('');
  const [available, setAvailable] = useState<boolean | null>(null);
  const [joining, setJoining] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [step, setStep] = useState<1 | 2 | 3>(1);

  if (step === 3 || profile) return null;

  const join = async () => {
    if (available !== true) return;
    setJoining(true);
    setError(null);
    try {
      await joinCommunity(username.trim());
      setStep(3);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to join community');
    } finally {
      setJoining(false);
    }
  };

  return (
    <div data-community-join={step} className="mx-auto flex max-w-md flex-col gap-6">
      <div className="text-center">
        <h1 className="text-2xl font-bold">{t('onboarding.title')}</h1>
        <p className="mt-2 text-muted-foreground">{t('onboarding.subtitle')}</p>
      </div>
      {step === 1 ? (
        <>
          <AvailabilityNameField
            id="community-username"
            value={username}
            onChange={setUsername}
            onAvailabilityChange={setAvailable}
            checkAvailability={checkUsername}
            label={t('onboarding.usernameLabel')}
            placeholder={t('onboarding.usernamePlaceholder')}
            messages={{
              available: t('onboarding.usernameAvailable'),
              unavailable: t('onboarding.usernameTaken'),
              invalid: t('onboarding.usernameInvalid'),
              hint: t('onboarding.usernameHint'),
            }}
            validation={USERNAME_RULES}
            autoFocus
          />
          <Button className="w-full" disabled={available !== true} onClick={() => setStep(2)}>
            {t('onboarding.next')}
          </Button>
        </>
      ) : (
        <>
          <ProfilePhotoPicker onUpload={uploadImage} />
          <div className="flex flex-col gap-2">
            <Button className="w-full" loading={joining} disabled={joining} onClick={join}>
              {t('onboarding.join')}
            </Button>
            <Button variant="ghost" className="w-full" disabled={joining} onClick={join}>
              {t('onboarding.skipPhoto')}
            </Button>
            {error && (
              <p data-join-error="" className="text-center text-sm text-destructive">
                {error}
              </p>
            )}
          </div>
        </>
      )}
    </div>
  );
}
