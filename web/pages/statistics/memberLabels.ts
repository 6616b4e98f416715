// How the scope selector and the ranking name the members, and in which order they list them.
import type { TFunction } from 'i18next';
import { TEAM_SCOPE, type MemberStat } from './statisticsSummary';

// The signed-in user as "You — name" (name, else e-mail, else empty); another member by name, else
// e-mail, else user id.
export function memberLabel(member: MemberStat, currentUserId: string | null, t: TFunction): string {
  if (member.userId === currentUserId) return t('scope.you', { name: member.name || member.email || '' });
  return member.name || member.email || member.userId;
}

// The label of a scope value: the whole team, a listed member, or an unknown member.
export function scopeLabel(scope: string, members: readonly MemberStat[], currentUserId: string | null, t: TFunction): string {
  if (scope === TEAM_SCOPE) return t('scope.wholeTeam');
  const member = members.find((m) => m.userId === scope);
  return member ? memberLabel(member, currentUserId, t) : t('scope.unknown');
}

// The selector's order: the signed-in user first, the others by name in the locale's collation
// (members without a name as empty text).
export function selectorOrder(members: readonly MemberStat[], currentUserId: string | null, locale?: string): MemberStat[] {
  const collator = new Intl.Collator(locale);
  const own = members.filter((m) => m.userId === currentUserId);
  const others = members.filter((m) => m.userId !== currentUserId).sort((a, b) => collator.compare(a.name ?? '', b.name ?? ''));
  return [...own, ...others];
}

// The ranking: members with words, the most first; equal words keep the service's order.
export function rankContributors(members: readonly MemberStat[]): MemberStat[] {
  return members.filter((m) => m.words > 0).sort((a, b) => b.words - a.words);
}
