// The sidebar's team card stays away for 30 days once dismissed: the key holds the time, in
// milliseconds since the epoch, until which it is dismissed.
export const TEAM_CARD_DISMISSED_KEY = 'voxlane_team_card_dismissed';
export const TEAM_CARD_DISMISS_MS = 30 * 24 * 60 * 60 * 1000;

// Not dismissed when nothing is stored or storage cannot be read; an expired time is removed.
export function readTeamCardDismissed(now = Date.now()): boolean {
  try {
    const stored = localStorage.getItem(TEAM_CARD_DISMISSED_KEY);
    if (stored === null) return false;
    const until = Number.parseInt(stored, 10);
    if (now > until || Number.isNaN(until)) {
      localStorage.removeItem(TEAM_CARD_DISMISSED_KEY);
      return false;
    }
    return true;
  } catch {
    return false;
  }
}

export function dismissTeamCard(now = Date.now()) {
  try {
    localStorage.setItem(TEAM_CARD_DISMISSED_KEY, String(now + TEAM_CARD_DISMISS_MS));
  } catch {
    // The card is hidden for this visit all the same.
  }
}
