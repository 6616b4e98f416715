// What each role sees and may do on the team settings page. The service enforces the same rules.
import type { TeamMember } from '../../api/teams';

export interface TeamCapabilities {
  isOwner: boolean;
  canManage: boolean;
}

export function capabilitiesOf(role: string | null): TeamCapabilities {
  return { isOwner: role === 'owner', canManage: role === 'owner' || role === 'admin' };
}

// The owner sees every member; everyone else the owner's row and their own.
export function listedMembers(members: TeamMember[], role: string | null, userId: string | undefined): TeamMember[] {
  if (role === 'owner') return members;
  return members.filter((m) => m.role === 'owner' || m.user_id === userId);
}

// The row menu: for managers, on rows that are neither their own nor an owner's.
export function hasRowMenu(member: TeamMember, role: string | null, userId: string | undefined): boolean {
  return capabilitiesOf(role).canManage && member.user_id !== userId && member.role !== 'owner';
}

// "Change role" only ever switches between admin and member.
export const switchedRole = (role: string) => (role === 'admin' ? 'member' : 'admin');
