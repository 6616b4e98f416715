import { invoke } from './bridge';

// Only the learn page turns tutorial mode and a forced style on; a reload there, or a crash, must not
// leave either behind, so every start of the main window clears both.
export function resetLearnModes(): Promise<void> {
  const reset = (cmd: string, args: Record<string, unknown>, what: string) =>
    invoke(cmd, args).catch((error: unknown) => console.error(`[Global] Failed to reset ${what}:`, error));
  return Promise.all([
    reset('set_tutorial_mode', { enabled: false }, 'tutorial mode'),
    reset('set_style_override', { style: null }, 'the style override'),
  ]).then(() => undefined);
}
