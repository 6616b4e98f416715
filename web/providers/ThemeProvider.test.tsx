// @vitest-environment jsdom
import { act, render, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider, useTheme, type ThemeState } from './ThemeProvider';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop, serveLocalSettings } from '../test/fakeDesktop';

let desktop: FakeDesktop;
let rows: Map<string, string>;

beforeEach(() => {
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
  document.documentElement.className = '';
  desktop = installFakeDesktop();
  rows = serveLocalSettings(desktop);
});

afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

const themeEvents = () => desktop.emitted.filter((e) => e.event === 'theme-changed').map((e) => e.payload);

function mount() {
  let state: ThemeState | undefined;
  function Probe() {
    state = useTheme();
    return null;
  }
  render(
    <ThemeProvider>
      <Probe />
    </ThemeProvider>,
  );
  return () => state!;
}

describe('ThemeProvider', () => {
  it('applies the system scheme, then the stored choice, announcing both', async () => {
    rows.set('app_settings', JSON.stringify({ ui: { theme: 'dark' } }));
    const state = mount();
    await waitFor(() => expect(state().isLoading).toBe(false));
    expect([state().theme, state().resolvedTheme]).toEqual(['dark', 'dark']);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(themeEvents()).toEqual([{ theme: 'light' }, { theme: 'dark' }]);
  });

  it('keeps a chosen theme in force when the store refuses it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    desktop.respond('db_set_setting', () => Promise.reject('database is locked'));
    const state = mount();
    await waitFor(() => expect(state().isLoading).toBe(false));
    act(() => state().setTheme('dark'));
    await waitFor(() => expect(console.warn).toHaveBeenCalled());
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(themeEvents().at(-1)).toEqual({ theme: 'dark' });
    expect(rows.has('app_settings')).toBe(false);
  });

  it('is required by useTheme', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useTheme())).toThrow('useTheme must be used within a ThemeProvider');
  });
});
