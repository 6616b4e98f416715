// When the clipboard history must be emptied: the next user of the window must not paste what the
// previous one dictated.
export interface SessionIdentity {
  status: string; // the sign-in status: "loading", "authenticated" or "unauthenticated"
  userId: string | null;
}

// True when the sign-in status leaves "authenticated", or when one known user gives way to another.
export function endsTheUsersSession(before: SessionIdentity, after: SessionIdentity): boolean {
  if (before.status === 'authenticated' && after.status !== 'authenticated') return true;
  return before.userId !== null && after.userId !== null && before.userId !== after.userId;
}
