// The home page's card of pending team invitations, one row per invitation.
import { Users } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { PendingInvitation } from '../../api/teams';
import { Button } from '../../components/ui/Button';

export interface InvitationBannerProps {
  invitations: PendingInvitation[];
  onAccept(token: string): void;
  onDecline(token: string): void;
}

export function InvitationBanner({ invitations, onAccept, onDecline }: InvitationBannerProps) {
  const { t } = useTranslation('teams');
  return (
    <section className="rounded-xl border border-border bg-card p-3" data-invitation-banner>
      <ul className="flex flex-col gap-2">
        {invitations.map((invitation) => (
          <li key={invitation.token} className="flex items-center gap-3" data-invitation={invitation.token}>
            <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-brand-primary/10 text-brand-primary">
              <Users className="size-4" aria-hidden />
            </span>
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-medium">
                {t('invitation.banner.title', { teamName: invitation.team_name })}
              </p>
              {invitation.inviter_name ? (
                <p className="text-xs text-muted-foreground">
                  {t('invitation.banner.invitedBy', { name: invitation.inviter_name })}
                </p>
              ) : null}
            </div>
            <Button variant="ghost" size="sm" onClick={() => onDecline(invitation.token)}>
              {t('invitation.banner.decline')}
            </Button>
            <Button size="sm" onClick={() => onAccept(invitation.token)}>
              {t('invitation.banner.accept')}
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}
