import { expect, it } from 'vitest';
import { storedVisibilityConfig } from './homeStartSteps';

const storage = (text: string | null) => ({ getItem: () => text });
it.each<[string | null, ReturnType<typeof storedVisibilityConfig>]>([
  [null, null],
  ['not json', null],
  ['[1]', null],
  ['{}', { showInDock: true, showInMenuBar: true }],
  ['{"showInDock":false,"soundEffects":false}', { showInDock: false, showInMenuBar: true }],
])('stored system settings %j apply %j', (text, expected) => {
  expect(storedVisibilityConfig(storage(text))).toEqual(expected);
});
