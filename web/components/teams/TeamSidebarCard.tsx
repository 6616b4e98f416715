// The sidebar's invitation to create a team, for users without one; dismissed for 30 days.
import { Users, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../ui/Button';
import { useTeam } from '../../providers/TeamProvider';
import { dismissTeamCard, readTeamCardDismissed } from './teamCardDismissal';

export function TeamSidebarCard({ collapsed }: { collapsed: boolean }) {
  const { t } = useTranslation('teams');
  const navigate = useNavigate();
  const { pendingInvitations } = useTeam();
  const [dismissed, setDismissed] = useState(() => readTeamCardDismissed());
  const [hovered, setHovered] = useState(false);

  if (dismissed || pendingInvitations.length > 0) return null;

  if (collapsed)
    return (
      <div className="group relative flex justify-center" data-slot="team-sidebar-card">
        <button
          type="button"
          aria-label={t('sidebar.title')}
          onClick={() => navigate('/teams/create')}
          className="flex h-10 w-10 cursor-pointer items-center justify-center rounded-lg bg-brand-primary/10 text-brand-primary"
        >
          <Users className="h-5 w-5" aria-hidden="true" />
        </button>
        <span
          role="tooltip"
          className="pointer-events-none absolute left-full z-50 ml-2 whitespace-nowrap rounded-sm bg-popover px-2 py-1 text-sm text-popover-foreground opacity-0 shadow-lg transition-opacity group-hover:opacity-100"
        >
          {t('sidebar.title')}
        </span>
      </div>
    );

  return (
    <div
      data-slot="team-sidebar-card"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className="relative mt-2 rounded-xl bg-brand-primary/10 p-3"
    >
      {hovered && (
        <button
          type="button"
          aria-label={t('sidebar.dismiss')}
          onClick={() => {
            dismissTeamCard();
            setDismissed(true);
          }}
          className="absolute top-2 right-2 cursor-pointer text-muted-foreground hover:text-foreground"
        >
          <X className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
      )}
      <div className="flex items-center gap-2 text-sm font-medium">
        <Users className="h-4 w-4 text-brand-primary" aria-hidden="true" />
        {t('sidebar.title')}
      </div>
      <p className="mt-1 text-xs text-muted-foreground">{t('sidebar.description')}</p>
      <Button size="sm" className="mt-3 w-full" onClick={() => navigate('/teams/create')}>
        {t('sidebar.addTeam')}
      </Button>
    </div>
  );
}
