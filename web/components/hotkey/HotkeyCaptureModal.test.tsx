// @vitest-environment jsdom
// The hotkey dialog on the fake desktop: what it shows, what a key press records, and the save's
// calls in order, with the previous hotkey registered again whenever the new one does not take.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../../test/fakeDesktop';
import { HotkeyCaptureModal } from './HotkeyCaptureModal';

const registrationFailed = 'Failed to register this hotkey. It may be in use by another app. Try a different combination.';
const section = (hotkey: string) => ({ hotkey, doubleTapEnabled: true, doubleTapThresholdMs: 250 });

let desktop: FakeDesktop;
let rows: Map<string, string>;
beforeEach(() => {
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop, new Map([['app_settings', JSON.stringify({ hotkey: section('Control+Shift+D'), custom: 1 })]]));
  desktop.script('hotkey_update_config', { value: null });
  desktop.script('hotkey_is_registered', { value: true });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(rows.get('app_settings')!);
const capsIn = (testId: string) =>
  [...screen.getByTestId(testId).querySelectorAll('[data-slot="key-cap"]')].map((cap) => cap.textContent);
const hotkeyCalls = () => desktop.calls.filter((c) => c.cmd.startsWith('hotkey_') || c.cmd === 'db_set_setting');

function open() {
  const onClose = vi.fn();
  const onSaved = vi.fn();
  render(<HotkeyCaptureModal onClose={onClose} onSaved={onSaved} />);
  return { onClose, onSaved };
}

describe('the current shortcut', () => {
  it.each<[string, string[]]>([
    ['Insert', ['Insert']],
    ['Control+Shift+D', ['Ctrl', 'Shift', 'D']],
  ])('stored %j shows %j', async (hotkey, shown) => {
    rows.set('app_settings', JSON.stringify({ hotkey: section(hotkey) }));
    open();
    await waitFor(() => expect(capsIn('current-shortcut')).toEqual(shown));
  });

  it('on macOS always reads fn, with the note', async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    open();
    await waitFor(() => expect(capsIn('current-shortcut')).toEqual(['fn']));
    expect(screen.getByText('The fn key will always work. You can set an additional shortcut below.')).toBeTruthy();
  });

  it('while the settings are being read it shows "Loading..." and Save does nothing', async () => {
    desktop.respond('db_get_setting', () => new Promise(() => {}));
    open();
    expect(screen.getByTestId('current-shortcut').textContent).toBe('Loading...');
    await userEvent.click(document.querySelector<HTMLElement>('[data-suggestion="Insert"]')!);
    await userEvent.click(screen.getByRole('button', { name: 'Save shortcut' }));
    expect(desktop.calls.some((c) => c.cmd === 'hotkey_update_config')).toBe(false);
    expect(screen.getByTestId('current-shortcut').textContent).toBe('Loading...');
  });
});

describe('recording', () => {
  it('takes the focus, holds presses back and builds each accelerator anew; Escape is recorded too', async () => {
    open();
    await userEvent.click(screen.getByRole('button', { name: 'Click to record new shortcut' }));
    const field = screen.getByLabelText('Press keys to capture shortcut');
    expect(document.activeElement).toBe(field);
    expect(screen.getByText('Press keys...')).toBeTruthy();
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    for (const [init, caps] of [
      [{ key: 'd', ctrlKey: true, shiftKey: true }, ['Ctrl', 'Shift', 'D']],
      [{ key: 'k', metaKey: true }, ['Cmd', 'K']],
      [{ key: ' ', ctrlKey: true }, ['Ctrl', 'Space']],
      [{ key: 'F13' }, ['F13']],
      [{ key: 'Escape' }, ['Esc']],
    ] as const) {
      expect(fireEvent.keyDown(field, init)).toBe(false);
      expect(capsIn('capture-area')).toEqual(caps);
    }
    expect(outside).not.toHaveBeenCalled();
    document.removeEventListener('keydown', outside);
    expect(screen.getByTestId('hotkey-capture-modal')).toBeTruthy();
    // A click on the capture area gives the hidden field the focus again.
    field.blur();
    await userEvent.click(screen.getByTestId('capture-area'));
    expect(document.activeElement).toBe(field);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Click to record new shortcut' })).toBeTruthy();
  });
});

describe('saving', () => {
  it('a suggestion registers, is stored, reports the saved action and closes one second later', async () => {
    const { onClose, onSaved } = open();
    await waitFor(() => expect(capsIn('current-shortcut')).toEqual(['Ctrl', 'Shift', 'D']));
    await userEvent.click(document.querySelector<HTMLElement>('[data-suggestion="Alt+Space"]')!);
    const savedAt = Date.now();
    await userEvent.click(screen.getByRole('button', { name: 'Save shortcut' }));
    await screen.findByText('Shortcut saved successfully!');
    expect(hotkeyCalls()).toEqual([
      { cmd: 'hotkey_update_config', args: { config: section('Alt+Space') } },
      { cmd: 'hotkey_is_registered', args: {} },
      { cmd: 'db_set_setting', args: expect.objectContaining({ key: 'app_settings' }) },
    ]);
    expect(stored().hotkey).toEqual(section('Alt+Space'));
    expect(stored().custom).toBe(1);
    expect(onSaved).toHaveBeenCalledWith('Alt+Space');
    expect(onClose).not.toHaveBeenCalled();
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1), { timeout: 3000 });
    expect(Date.now() - savedAt).toBeGreaterThanOrEqual(900);
    expect(capsIn('current-shortcut')).toEqual(['Alt', 'Space']);
  });

  it.each<[string, () => void, string[]]>([
    ['the hotkey is not registered afterwards', () => desktop.script('hotkey_is_registered', { value: false }),
      ['hotkey_update_config', 'hotkey_is_registered', 'hotkey_update_config']],
    ['the update fails', () => desktop.script('hotkey_update_config', { error: 'Failed to register shortcut: taken' }, { value: null }),
      ['hotkey_update_config', 'hotkey_update_config']],
    ['the status cannot be asked', () => desktop.script('hotkey_is_registered', { error: 'lock poisoned' }),
      ['hotkey_update_config', 'hotkey_is_registered', 'hotkey_update_config']],
    ['the store fails', () => desktop.script('db_set_setting', { error: 'disk full' }),
      ['hotkey_update_config', 'hotkey_is_registered', 'db_set_setting', 'hotkey_update_config']],
  ])('when %s: the error shows, recording stays on, nothing is stored and the previous hotkey is registered again', async (_name, arrange, order) => {
    arrange();
    const { onClose, onSaved } = open();
    await waitFor(() => expect(capsIn('current-shortcut')).toEqual(['Ctrl', 'Shift', 'D']));
    await userEvent.click(screen.getByRole('button', { name: 'Click to record new shortcut' }));
    fireEvent.keyDown(screen.getByLabelText('Press keys to capture shortcut'), { key: 'F9' });
    await userEvent.click(screen.getByRole('button', { name: 'Save shortcut' }));
    expect((await screen.findByRole('alert')).textContent).toBe(registrationFailed);
    expect(hotkeyCalls().map((c) => c.cmd)).toEqual(order);
    expect(hotkeyCalls().filter((c) => c.cmd === 'hotkey_update_config').map((c) => c.args)).toEqual([
      { config: section('F9') },
      { config: section('Control+Shift+D') },
    ]);
    expect(stored().hotkey).toEqual(section('Control+Shift+D'));
    expect(capsIn('capture-area')).toEqual(['F9']);
    expect(screen.getByRole('button', { name: 'Save shortcut' })).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('Save is disabled while nothing is captured, and the close button and Close run the close action', async () => {
    const { onClose } = open();
    await userEvent.click(screen.getByRole('button', { name: 'Click to record new shortcut' }));
    expect((screen.getByRole('button', { name: 'Save shortcut' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    const closers = screen.getAllByRole('button', { name: 'Close' });
    expect(closers).toHaveLength(2);
    for (const closer of closers) await userEvent.click(closer);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(desktop.calls.some((c) => c.cmd === 'hotkey_update_config')).toBe(false);
  });
});
