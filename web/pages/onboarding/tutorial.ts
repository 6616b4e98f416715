// The tutorial step's rules: the writing style forced per practice field, when a tab counts as
// complete, and the order in which the tabs unlock.
export type TutorialTabName = 'message' | 'email' | 'note';

export const tutorialTabs: readonly TutorialTabName[] = ['message', 'email', 'note'];

export const tutorialTabStyles: Record<TutorialTabName, string> = { message: 'excited', email: 'formal', note: 'casual' };

// Typing (or a paste) completes a tab once its field holds more than this many characters.
const LENGTH_TO_COMPLETE: Record<TutorialTabName, number> = { message: 10, email: 15, note: 15 };
// A finished dictation completes the focused tab once its trimmed text is longer than this.
const DICTATION_TO_COMPLETE = 5;

export const completesByLength = (tab: TutorialTabName, text: string) => text.length > LENGTH_TO_COMPLETE[tab];

export function tabCompletedByDictation(text: string, focused: TutorialTabName | null): TutorialTabName | null {
  return focused && text.trim().length > DICTATION_TO_COMPLETE ? focused : null;
}

// The message tab is always open, the e-mail tab once any tab is complete, the note tab once the
// e-mail tab is.
export function isTabUnlocked(tab: TutorialTabName, completed: readonly TutorialTabName[]): boolean {
  if (tab === 'email') return completed.length > 0;
  if (tab === 'note') return completed.includes('email');
  return true;
}

export function nextTab(tab: TutorialTabName): TutorialTabName | null {
  return tutorialTabs[tutorialTabs.indexOf(tab) + 1] ?? null;
}

// The first word of the user's name, or the fallback when there is none.
export function firstNameOf(name: string | null | undefined, fallback: string): string {
  return name?.trim().split(/\s+/)[0] || fallback;
}
