// The onboarding step for a user whom a team has invited: accept, or decline and go on alone.
import { UserPlus, Users } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, useNavigate } from 'react-router';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { useTeam } from '../../providers/TeamProvider';

export function OnboardingTeamInvitePage() {
  const { t } = useTranslation('onboarding');
  const navigate = useNavigate();
  const { pendingInvitations, isLoading, acceptInvitation, declineInvitation, refreshTeamStatus } = useTeam();
  const [accepting, setAccepting] = useState(false);
  const [declining, setDeclining] = useState(false);
  const [declineOpen, setDeclineOpen] = useState(false);
  // Only the first invitation is offered.
  const invitation = pendingInvitations[0];

  // Opened directly, the onboarding gate does not wait for the team read: wait for it here.
  if (!invitation && isLoading) return null;
  if (!invitation && !accepting && !declining) return <Navigate to="/onboarding/theme" replace />;
  if (!invitation) return null;

  const accept = async () => {
    setAccepting(true);
    try {
      await acceptInvitation(invitation.token);
      await refreshTeamStatus();
      navigate('/onboarding/theme');
    } catch (error) {
      console.error('Failed to accept invitation:', error);
    } finally {
      setAccepting(false);
    }
  };

  const decline = async () => {
    setDeclining(true);
    try {
      await declineInvitation(invitation.token);
      navigate('/onboarding/theme');
    } catch (error) {
      console.error('Failed to decline invitation:', error);
    } finally {
      setDeclining(false);
      setDeclineOpen(false);
    }
  };

  return (
    <div data-page="OnboardingTeamInvitePage" className="flex h-screen w-full items-center justify-center bg-background text-foreground">
      <div className="flex w-full max-w-md flex-col items-center gap-5 px-8 text-center">
        <div className="rounded-2xl bg-brand-primary/10 p-4">
          <Users className="h-10 w-10 text-brand-primary" aria-hidden="true" />
        </div>
        <h1 className="text-2xl font-semibold">{t('teamInvite.title')}</h1>
        <p data-slot="team-name" className="text-3xl font-bold text-brand-primary">
          {invitation.team_name}
        </p>
        {invitation.inviter_name && (
          <p className="text-muted-foreground">{t('teamInvite.invitedBy', { name: invitation.inviter_name })}</p>
        )}
        <p className="text-muted-foreground">{t('teamInvite.description')}</p>
        <Button size="lg" className="w-full" loading={accepting} icon={<UserPlus className="h-5 w-5" />} onClick={() => void accept()}>
          {t('teamInvite.accept')}
        </Button>
        <button
          type="button"
          className="cursor-pointer text-sm text-muted-foreground hover:underline"
          onClick={() => setDeclineOpen(true)}
        >
          {t('teamInvite.declineLink')}
        </button>
      </div>
      <ConfirmDialog
        open={declineOpen}
        variant="destructive"
        title={t('teamInvite.declineTitle')}
        description={t('teamInvite.declineDescription', { teamName: invitation.team_name })}
        cancelLabel={t('teamInvite.cancel')}
        confirmLabel={t('teamInvite.confirmDecline')}
        loading={declining}
        onCancel={() => setDeclineOpen(false)}
        onConfirm={() => void decline()}
      />
    </div>
  );
}
