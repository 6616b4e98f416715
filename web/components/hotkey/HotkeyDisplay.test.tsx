// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import '../../i18n';
import i18n from '../../i18n';
import { HotkeyDisplay } from './HotkeyDisplay';

const caps = (container: HTMLElement) =>
  [...container.querySelectorAll('[data-slot="key-cap"]')].map((cap) => cap.textContent);

describe('key-cap labels', () => {
  // [accelerator, labels elsewhere (English), labels on macOS]
  it.each<[string, string[], string[]]>([
    ['Insert', ['Insert'], ['Insert']],
    ['Control+Shift+D', ['Ctrl', 'Shift', 'D'], ['⌃', '⇧', 'D']],
    ['Command+K', ['Cmd', 'K'], ['⌘', 'K']],
    ['Meta+Alt+Space', ['Win', 'Alt', 'Space'], ['⌘', '⌥', 'Space']],
    ['Escape+Enter+Tab', ['Esc', 'Enter', 'Tab'], ['Esc', '↵', '⇥']],
    ['Backspace+Delete', ['←', 'Del'], ['⌫', '⌦']],
    ['ArrowUp+ArrowDown+ArrowLeft+ArrowRight', ['↑', '↓', '←', '→'], ['↑', '↓', '←', '→']],
    // Matched exactly as written: parts are not trimmed and the case counts.
    ['control+ Shift', ['control', ' Shift'], ['control', ' Shift']],
    ['F13+Home+.', ['F13', 'Home', '.'], ['F13', 'Home', '.']],
  ])('%j', (hotkey, elsewhere, mac) => {
    expect(caps(render(<HotkeyDisplay hotkey={hotkey} />).container)).toEqual(elsewhere);
    expect(caps(render(<HotkeyDisplay hotkey={hotkey} isMac />).container)).toEqual(mac);
  });

  it('translates the key names elsewhere, never on macOS', async () => {
    await i18n.changeLanguage('de');
    try {
      expect(caps(render(<HotkeyDisplay hotkey="Control+Shift+Space" />).container)).toEqual(['Strg', 'Umschalt', 'Leertaste']);
      expect(caps(render(<HotkeyDisplay hotkey="Control+Shift+Space" isMac />).container)).toEqual(['⌃', '⇧', 'Space']);
    } finally {
      await i18n.changeLanguage('en');
    }
  });

  it.each(['fn', 'FN', 'Fn'])('%j is one cap with the fn label and the globe', (hotkey) => {
    const { container } = render(<HotkeyDisplay hotkey={hotkey} />);
    expect(caps(container)).toEqual(['fn']);
    expect(container.querySelector('svg')).not.toBeNull();
  });

  it('draws nothing for an empty accelerator and marks caps active', () => {
    expect(render(<HotkeyDisplay hotkey="" />).container.innerHTML).toBe('');
    const { container } = render(<HotkeyDisplay hotkey="Alt+F" active size="lg" />);
    const all = [...container.querySelectorAll('[data-slot="key-cap"]')];
    expect(all.every((cap) => cap.getAttribute('data-active') === 'true' && cap.className.includes('h-11'))).toBe(true);
  });
});
