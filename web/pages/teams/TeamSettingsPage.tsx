// The team's settings: name and creation date, the month's activity, members and invitations, and
// by role renaming, inviting, role changes, removal, resending and cancelling, leaving or deleting.
import {
  ArrowLeft, ArrowRightFromLine, Calendar, Crown, Mail, Plus, RefreshCw, Shield, Trash2, User, Users,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, Navigate, useNavigate } from 'react-router';
import { getTeamsClient, type TeamInvitation, type TeamMember, type TeamStats } from '../../api/teams';
import { LabeledInput } from '../../components/auth/LabeledInput';
import { ActionsMenu } from '../../components/ui/ActionsMenu';
import { Button } from '../../components/ui/Button';
import { ConfirmDialog } from '../../components/ui/ConfirmDialog';
import { Spinner } from '../../components/ui/Spinner';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { showOverlayToast } from '../../lib/overlayToast';
import { useAuth } from '../../providers/AuthProvider';
import { useTeam } from '../../providers/TeamProvider';
import { InviteMembersDialog } from './InviteMembersDialog';
import { formatTimeSaved } from './teamFormat';
import { capabilitiesOf, hasRowMenu, listedMembers, switchedRole } from './teamRoles';

const capitalised = (role: string) => role.charAt(0).toUpperCase() + role.slice(1);

function RoleIcon({ role }: { role: string }) {
  if (role === 'owner') return <Crown className="h-3.5 w-3.5 text-amber-500" aria-hidden="true" />;
  if (role === 'admin') return <Shield className="h-3.5 w-3.5 text-brand-primary" aria-hidden="true" />;
  return <User className="h-3.5 w-3.5 text-muted-foreground" aria-hidden="true" />;
}

function Section({ title, children }: { title?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-xl bg-card p-6">
      {title && <h2 className="mb-4 text-base font-semibold">{title}</h2>}
      {children}
    </section>
  );
}

function StatCard({ label, value, caption }: { label: string; value: string; caption: string }) {
  return (
    <div className="rounded-lg border border-border p-4" data-stat={label}>
      <p className="text-sm text-muted-foreground">{label}</p>
      <p className="mt-1 text-2xl font-semibold" data-slot="value">{value}</p>
      <p className="text-xs text-muted-foreground">{caption}</p>
    </div>
  );
}

export function TeamSettingsPage() {
  const { t, i18n } = useTranslation('teams');
  const { t: ts } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const navigate = useNavigate();
  const { user } = useAuth();
  const team = useTeam();
  const { currentTeam, teamMembers, userRole, isLoading } = team;
  const [tab, setTab] = useState<'members' | 'invitations'>('members');
  const [inviteOpen, setInviteOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [memberToRemove, setMemberToRemove] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);
  // A deletion ends on "/", not on the creation page that a team-less settings page leads to.
  const [deleting, setDeleting] = useState(false);
  const [invitations, setInvitations] = useState<TeamInvitation[]>([]);
  const [stats, setStats] = useState<TeamStats | null>(null);
  const [name, setName] = useState(currentTeam?.name ?? '');
  const { isOwner, canManage } = capabilitiesOf(userRole);
  const { getInvitations } = team;

  // Each replacement of the team (every status refresh) loads the invitations and the figures again.
  useEffect(() => {
    if (!currentTeam) return;
    setName(currentTeam.name);
    getInvitations().then(setInvitations, (error: unknown) => console.error('Failed to load invitations:', error));
    getTeamsClient()
      .getTeamStats(currentTeam.id)
      .then(setStats, (error: unknown) => console.error('Failed to load team stats:', error));
  }, [currentTeam, getInvitations]);

  if (isLoading)
    return (
      <div className="flex h-64 items-center justify-center">
        <Spinner className="h-8 w-8" />
      </div>
    );
  if (!currentTeam) return deleting ? null : <Navigate to="/teams/create" replace />;

  const number = (value: number) => value.toLocaleString(i18n.language);
  const reloadInvitations = async () => setInvitations(await getInvitations());

  const rename = async () => {
    if (name === currentTeam.name) return;
    setRenaming(true);
    try {
      await team.updateTeam({ name });
    } catch (error) {
      console.error('Failed to update team name:', error);
    } finally {
      setRenaming(false);
    }
  };

  const changeRole = async (member: TeamMember) => {
    try {
      await team.updateMemberRole(member.id, switchedRole(member.role));
      await team.refreshTeamStatus();
    } catch (error) {
      console.error('Failed to change role:', error);
    }
  };

  const removeMember = async () => {
    if (!memberToRemove) return;
    try {
      await team.removeMember(memberToRemove);
      setMemberToRemove(null);
      await team.refreshTeamStatus();
    } catch (error) {
      console.error('Failed to remove member:', error);
    }
  };

  const resend = async (invitation: TeamInvitation) => {
    try {
      await team.sendInvitations([invitation.email], 'member');
      await reloadInvitations();
      await showOverlayToast({ type: 'success', message: t('settings.invitations.resendSuccess'), duration: 3000 });
    } catch (error) {
      console.error('Failed to resend invitation:', error);
      await showOverlayToast({ type: 'error', message: t('settings.invitations.resendFailed'), duration: 3000 });
    }
  };

  const cancelInvitation = async (invitation: TeamInvitation) => {
    try {
      await team.cancelInvitation(invitation.id);
      await reloadInvitations();
    } catch {
      // The list stays as it was.
    }
  };

  const deleteTeam = async () => {
    setDeleting(true);
    try {
      await team.deleteTeam();
      setDeleteOpen(false);
      navigate('/', { replace: true });
    } catch (error) {
      console.error('Failed to delete team:', error);
      setDeleting(false);
    }
  };

  const invite = async (emails: string[]) => {
    await team.sendInvitations(emails, 'member');
    await reloadInvitations();
    setInviteOpen(false);
  };

  const figures = (userId: string) => stats?.member_stats?.find((s) => s.user_id === userId && s.words_month > 0);
  const created = new Date(currentTeam.created_at).toLocaleDateString(i18n.language, { month: 'long', day: 'numeric', year: 'numeric' });
  const tabButton = (which: 'members' | 'invitations', count: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === which}
      onClick={() => setTab(which)}
      className={mergeClassNames(
        'cursor-pointer rounded-lg px-3 py-1.5 text-sm font-medium',
        tab === which ? 'bg-muted text-foreground' : 'text-muted-foreground hover:text-foreground',
      )}
    >
      {t(`settings.tabs.${which}`)} ({count})
    </button>
  );

  return (
    <div data-page="TeamSettingsPage" className="mx-auto flex max-w-4xl flex-col gap-6 p-6">
      <Link to="/settings" className="flex items-center gap-1 self-start text-sm text-muted-foreground hover:text-foreground">
        <ArrowLeft className="h-4 w-4" aria-hidden="true" />
        {ts('backToSettings')}
      </Link>
      <div className="flex items-center gap-3">
        <span className="rounded-lg bg-brand-primary/10 p-2">
          <Users className="h-5 w-5 text-brand-primary" aria-hidden="true" />
        </span>
        <h1 className="text-2xl font-semibold">{t('settings.title')}</h1>
      </div>

      <Section title={t('settings.info.title')}>
        <div className="grid gap-4 sm:grid-cols-2">
          <div>
            <p className="mb-1.5 text-sm text-muted-foreground">{t('settings.info.nameLabel')}</p>
            {canManage ? (
              <LabeledInput
                aria-label={t('settings.info.nameLabel')}
                value={name}
                disabled={renaming}
                onChange={(event) => setName(event.target.value)}
                onBlur={() => void rename()}
              />
            ) : (
              <p data-slot="team-name" className="py-3 font-medium">{currentTeam.name}</p>
            )}
          </div>
          <div>
            <p className="mb-1.5 text-sm text-muted-foreground">{t('settings.info.createdLabel')}</p>
            <p className="flex items-center gap-2 py-3">
              <Calendar className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
              {created}
            </p>
          </div>
        </div>
      </Section>

      {stats && (
        <Section title={t('settings.stats.title')}>
          <div className="grid grid-cols-3 gap-4">
            {isOwner && (
              <>
                <StatCard label={t('settings.stats.members')} value={number(stats.member_count)} caption="" />
                <StatCard label={t('settings.stats.activeMembers')} value={number(stats.active_members_week)} caption={t('settings.stats.last7Days')} />
              </>
            )}
            <StatCard label={t('settings.stats.dictations')} value={number(stats.total_dictations_month)} caption={t('settings.stats.thisMonth')} />
            <StatCard label={t('settings.stats.words')} value={number(stats.total_words_month)} caption={t('settings.stats.thisMonth')} />
            <StatCard label={t('settings.stats.timeSaved')} value={formatTimeSaved(stats.total_words_month)} caption={t('settings.stats.thisMonth')} />
          </div>
        </Section>
      )}

      <Section>
        <div className="mb-4 flex items-center justify-between">
          {isOwner ? (
            <div role="tablist" className="flex gap-2">
              {tabButton('members', teamMembers.length)}
              {tabButton('invitations', invitations.length)}
            </div>
          ) : (
            <h2 className="text-base font-semibold">{t('settings.tabs.members')}</h2>
          )}
          {canManage && (
            <Button size="sm" icon={<Plus className="h-4 w-4" />} onClick={() => setInviteOpen(true)}>
              {t('settings.actions.invite')}
            </Button>
          )}
        </div>
        {tab === 'members' || !isOwner ? (
          <ul className="divide-y divide-border">
            {listedMembers(teamMembers, userRole, user?.id).map((member) => {
              const own = figures(member.user_id);
              return (
                <li key={member.id} data-member={member.email} className="flex items-center gap-3 py-3">
                  <span className="rounded-full bg-muted p-2">
                    <User className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
                  </span>
                  <div className="min-w-0 flex-1">
                    <div className="flex items-center gap-2">
                      <span className="truncate font-medium" data-slot="email">{member.email}</span>
                      {member.user_id === user?.id && <span className="text-sm text-muted-foreground">{t('settings.members.you')}</span>}
                      <span className="rounded-full bg-green-500/10 px-2 py-0.5 text-xs text-green-600">{t('settings.members.statusActive')}</span>
                    </div>
                    <div className="mt-0.5 flex items-center gap-1 text-xs text-muted-foreground" data-slot="role">
                      <RoleIcon role={member.role} />
                      {t(`settings.members.role${capitalised(member.role)}`)}
                    </div>
                  </div>
                  <div className="w-20 text-right" data-slot="words">
                    {own && (
                      <>
                        <p className="font-medium">{number(own.words_month)}</p>
                        <p className="text-xs text-muted-foreground">{t('settings.stats.words')}</p>
                      </>
                    )}
                  </div>
                  <div className="w-20 text-right" data-slot="saved">
                    {own && (
                      <>
                        <p className="font-medium">{formatTimeSaved(own.words_month)}</p>
                        <p className="text-xs text-muted-foreground">{t('settings.stats.saved')}</p>
                      </>
                    )}
                  </div>
                  <div className="w-9">
                    {hasRowMenu(member, userRole, user?.id) && (
                      <ActionsMenu
                        className="row-menu"
                        actions={[
                          { label: t('settings.members.changeRole'), icon: <Shield />, onClick: () => void changeRole(member) },
                          { label: t('settings.members.remove'), icon: <Trash2 />, variant: 'destructive', onClick: () => setMemberToRemove(member.id) },
                        ]}
                      />
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
        ) : invitations.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">{t('settings.invitations.empty')}</p>
        ) : (
          <ul className="divide-y divide-border">
            {invitations.map((invitation) => (
              <li key={invitation.id} data-invitation={invitation.email} className="flex items-center gap-3 py-3">
                <span className="rounded-full bg-muted p-2">
                  <Mail className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
                </span>
                <span className="flex-1 truncate font-medium">{invitation.email}</span>
                <span className="rounded-full bg-amber-500/10 px-2 py-0.5 text-xs text-amber-600">{t('settings.members.statusPending')}</span>
                <ActionsMenu
                  actions={[
                    { label: t('settings.invitations.resend'), icon: <RefreshCw />, onClick: () => void resend(invitation) },
                    { label: t('settings.invitations.cancel'), icon: <Trash2 />, variant: 'destructive', onClick: () => void cancelInvitation(invitation) },
                  ]}
                />
              </li>
            ))}
          </ul>
        )}
      </Section>

      <Section title={t('settings.actions.title')}>
        {isOwner ? (
          <div className="flex items-center gap-4">
            <span className="rounded-lg bg-red-500/10 p-2">
              <Trash2 className="h-5 w-5 text-red-500" aria-hidden="true" />
            </span>
            <div className="flex-1">
              <p className="font-medium">{t('settings.actions.delete')}</p>
              <p className="text-sm text-muted-foreground">{t('settings.deleteConfirm.description')}</p>
            </div>
            <Button variant="destructive" size="sm" className="rounded-full" onClick={() => setDeleteOpen(true)}>
              {t('settings.actions.delete')}
            </Button>
          </div>
        ) : (
          <div className="flex items-center gap-4">
            <span className="rounded-lg bg-amber-500/10 p-2">
              <ArrowRightFromLine className="h-5 w-5 text-amber-500" aria-hidden="true" />
            </span>
            <div className="flex-1">
              <p className="font-medium">{t('settings.actions.leave')}</p>
              <p className="text-sm text-muted-foreground">{t('settings.actions.leaveDescription')}</p>
            </div>
            <Button variant="secondary" size="sm" className="rounded-full" onClick={() => navigate('/teams/leave')}>
              {t('settings.actions.leave')}
            </Button>
          </div>
        )}
      </Section>

      <InviteMembersDialog open={inviteOpen} teamName={currentTeam.name} onClose={() => setInviteOpen(false)} onInvite={invite} />
      <ConfirmDialog
        open={memberToRemove !== null}
        variant="destructive"
        title={t('settings.members.remove')}
        description={t('settings.members.removeDescription')}
        cancelLabel={tc('buttons.cancel')}
        confirmLabel={tc('buttons.delete')}
        onCancel={() => setMemberToRemove(null)}
        onConfirm={() => void removeMember()}
      />
      <ConfirmDialog
        open={deleteOpen}
        variant="destructive"
        title={t('settings.deleteConfirm.title')}
        description={t('settings.deleteConfirm.description')}
        cancelLabel={tc('buttons.cancel')}
        confirmLabel={tc('buttons.delete')}
        onCancel={() => setDeleteOpen(false)}
        onConfirm={() => void deleteTeam()}
      />
    </div>
  );
}
