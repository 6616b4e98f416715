// The first step of the team wizard: a name, checked for availability, then the team is created.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { useTeam } from '../../providers/TeamProvider';
import { ErrorBox } from './ErrorBox';
import { AvailabilityNameField } from '../../components/ui/AvailabilityNameField';
import { TeamWizardLayout } from './TeamWizardLayout';

const NAME_RULES = { minLength: 2 };

export function CreateTeamPage() {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const { checkTeamName, createTeam } = useTeam();
  const [name, setName] = useState('');
  const [available, setAvailable] = useState<boolean | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = name.trim();
  const canCreate = trimmed !== '' && available === true && !creating;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed || available !== true) return;
    setCreating(true);
    setError(null);
    try {
      await createTeam(trimmed);
      navigate('/teams/create/invite');
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : t('errors.createFailed'));
    } finally {
      setCreating(false);
    }
  };

  return (
    <TeamWizardLayout step="name" showBack onBack={() => navigate('/')}>
      <div data-page="CreateTeamPage" className="mx-auto flex max-w-md flex-col gap-6">
        <div>
          <h1 className="text-2xl font-semibold">{t('create.name.title')}</h1>
          <p className="mt-2 text-muted-foreground">{t('create.name.description')}</p>
        </div>
        <form onSubmit={submit} className="flex flex-col gap-6">
          <AvailabilityNameField
            id="teamName"
            value={name}
            onChange={setName}
            onAvailabilityChange={setAvailable}
            checkAvailability={(value) => checkTeamName(value.trim())}
            label={t('create.name.label')}
            placeholder={t('create.name.placeholder')}
            messages={{ available: t('create.name.available'), unavailable: t('create.name.unavailable') }}
            validation={NAME_RULES}
            autoFocus
          />
          {error && <ErrorBox message={error} />}
          <div className="flex gap-3">
            <Button variant="secondary" className="flex-1" onClick={() => navigate('/')}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" className="flex-1" disabled={!canCreate} loading={creating}>
              {t('create.name.continue')}
            </Button>
          </div>
        </form>
      </div>
    </TeamWizardLayout>
  );
}
