import { describe, expect, it } from 'vitest';
import { completesByLength, firstNameOf, isTabUnlocked, tabCompletedByDictation, type TutorialTabName } from './tutorial';

describe('the tutorial rules', () => {
  it.each([
    ['message', 10, false],
    ['message', 11, true],
    ['email', 15, false],
    ['email', 16, true],
    ['note', 15, false],
    ['note', 16, true],
  ] as const)('the %s field with %i characters is complete: %s', (tab, length, complete) => {
    expect(completesByLength(tab, 'x'.repeat(length))).toBe(complete);
  });

  it.each([
    ['Hello there', 'email', 'email'],
    ['  Hello  ', 'message', null],
    ['Hello!', 'message', 'message'],
    ['Long enough text', null, null],
  ] as const)('a dictation of %j into %s completes %s', (text, focused, completed) => {
    expect(tabCompletedByDictation(text, focused)).toBe(completed);
  });

  it.each([
    [[], ['message']],
    [['message'], ['message', 'email']],
    [['email'], ['message', 'email', 'note']],
  ] as [TutorialTabName[], TutorialTabName[]][])('with %j complete the open tabs are %j', (completed, open) => {
    expect((['message', 'email', 'note'] as const).filter((tab) => isTabUnlocked(tab, completed))).toEqual(open);
  });

  it.each([
    [undefined, 'Alex'],
    ['   ', 'Alex'],
    ['  Maria   Clara  Souza', 'Maria'],
  ])('the name %j gives the first name %s', (name, first) => {
    expect(firstNameOf(name, 'Alex')).toBe(first);
  });
});
