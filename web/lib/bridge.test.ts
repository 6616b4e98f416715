import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  autostart,
  check,
  convertFileSrc,
  emit,
  emitTo,
  getVersion,
  invoke,
  listen,
  loadStore,
  onWindowFocus,
  openUrl,
  relaunch,
  subscribe,
  WINDOW_FOCUS_EVENT,
  writeText,
} from './bridge';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../test/fakeDesktop';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop();
});

afterEach(() => {
  removeFakeDesktop();
  vi.restoreAllMocks();
});

describe('command call', () => {
  it('passes name and arguments and resolves with the result', async () => {
    desktop.respond('db_get_setting', (args) => ({ value: `v-${args.key}` }));
    await expect(invoke('db_get_setting', { key: 'theme' })).resolves.toEqual({ value: 'v-theme' });
    expect(desktop.calls).toEqual([{ cmd: 'db_get_setting', args: { key: 'theme' } }]);
  });

  it('rejects with the command error text', async () => {
    desktop.respond('db_get_setting', () => {
      throw 'Failed to acquire database lock: poisoned';
    });
    await expect(invoke('db_get_setting')).rejects.toBe('Failed to acquire database lock: poisoned');
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('fails clearly outside the desktop window', async () => {
    removeFakeDesktop();
    await expect(invoke('anything')).rejects.toThrow('Desktop bridge unavailable');
  });
});

describe('events', () => {
  it('delivers payloads of that name until removed', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<{ level: number }>('native-audio-level', (payload) => seen.push(payload));
    desktop.deliver('native-audio-level', { level: 0.5 });
    desktop.deliver('hotkey-down', { hotkey: 'Insert' });
    unlisten();
    await flush();
    desktop.deliver('native-audio-level', { level: 0.7 });
    expect(seen).toEqual([{ level: 0.5 }]);
    expect(desktop.listenerCount('native-audio-level')).toBe(0);
  });

  it('removes a listener whose caller left before registration completed', async () => {
    desktop.holdListens = true;
    const handler = vi.fn();
    const dispose = subscribe('theme-changed', handler);
    dispose();
    desktop.releaseListens();
    await flush();
    desktop.deliver('theme-changed', 'dark');
    expect(handler).not.toHaveBeenCalled();
    expect(desktop.listenerCount('theme-changed')).toBe(0);
  });

  it('keeps a subscription until disposed', async () => {
    const handler = vi.fn();
    const dispose = subscribe('theme-changed', handler);
    await flush();
    desktop.deliver('theme-changed', 'dark');
    dispose();
    await flush();
    desktop.deliver('theme-changed', 'light');
    expect(handler.mock.calls).toEqual([['dark']]);
  });

  it('logs instead of throwing when removal fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    desktop.listen = async () => () => {
      throw new Error("Cannot read properties of undefined (reading 'listeners[eventId].handlerId')");
    };
    const unlisten = await listen('x', () => {});
    expect(() => unlisten()).not.toThrow();
    await flush();
    expect(warn).toHaveBeenCalled();
  });

  it('emits to every window or to one', async () => {
    await emit('overlay:ready', { ok: true });
    await emitTo('overlay', 'overlay:auth-status', { isAuthenticated: true });
    expect(desktop.emitted).toEqual([
      { event: 'overlay:ready', payload: { ok: true } },
      { target: 'overlay', event: 'overlay:auth-status', payload: { isAuthenticated: true } },
    ]);
  });

  it('reports the window gaining the focus', async () => {
    const focused = vi.fn();
    await onWindowFocus(focused);
    desktop.deliver(WINDOW_FOCUS_EVENT, {});
    expect(focused).toHaveBeenCalledTimes(1);
  });
});

describe('key-value store', () => {
  it('loads, reads, writes, deletes and saves one file', async () => {
    const data = new Map<string, unknown>();
    desktop.respond('plugin:store|load', () => null);
    desktop.respond('plugin:store|get', (args) => (data.has(args.key as string) ? data.get(args.key as string) : null));
    desktop.respond('plugin:store|set', (args) => void data.set(args.key as string, args.value));
    desktop.respond('plugin:store|delete', (args) => void data.delete(args.key as string));
    desktop.respond('plugin:store|save', () => null);

    const store = await loadStore('.auth.dat');
    expect(await store.get('tokens')).toBeUndefined();
    await store.set('tokens', { accessToken: 'a' });
    expect(await store.get('tokens')).toEqual({ accessToken: 'a' });
    await store.delete('tokens');
    await store.save();
    expect(await store.get('tokens')).toBeUndefined();
    expect(desktop.calls.map((call) => call.cmd)).toEqual([
      'plugin:store|load',
      'plugin:store|get',
      'plugin:store|set',
      'plugin:store|get',
      'plugin:store|delete',
      'plugin:store|save',
      'plugin:store|get',
    ]);
    expect(desktop.calls.every((call) => call.args.path === '.auth.dat')).toBe(true);
  });
});

describe('updates', () => {
  it('gives none when the feed has nothing newer', async () => {
    desktop.respond('plugin:updater|check', () => null);
    await expect(check()).resolves.toBeNull();
    expect(desktop.calls[0].args).toEqual({ headers: [] });
  });

  it('passes request headers and reports install progress in order', async () => {
    desktop.respond('plugin:updater|check', () => ({ rid: 7, version: '2.25.0', currentVersion: '2.24.3' }));
    desktop.respond('plugin:updater|download_and_install', (args) => {
      const channel = args.channel as string;
      desktop.deliver(channel, { event: 'Started', data: { contentLength: 30 } });
      desktop.deliver(channel, { event: 'Progress', data: { chunkLength: 10 } });
      desktop.deliver(channel, { event: 'Progress', data: { chunkLength: 20 } });
      desktop.deliver(channel, { event: 'Finished' });
      return null;
    });
    const update = await check({ headers: { 'X-Update-Channel': 'beta' } });
    expect(desktop.calls[0].args).toEqual({ headers: [['X-Update-Channel', 'beta']] });
    expect(update?.version).toBe('2.25.0');
    const events: unknown[] = [];
    await update!.downloadAndInstall((event) => events.push(event));
    expect(events).toEqual([
      { event: 'Started', data: { contentLength: 30 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Progress', data: { chunkLength: 20 } },
      { event: 'Finished' },
    ]);
    expect(desktop.calls[1].args.rid).toBe(7);
    await flush();
    expect(desktop.listenerCount(desktop.calls[1].args.channel as string)).toBe(0);
  });

  it('rejects when the install fails and stops listening', async () => {
    desktop.respond('plugin:updater|check', () => ({ rid: 1, version: '3.0.0' }));
    desktop.respond('plugin:updater|download_and_install', () => {
      throw 'signature verification failed';
    });
    const update = await check();
    await expect(update!.downloadAndInstall()).rejects.toBe('signature verification failed');
    await flush();
    expect(desktop.listenerCount(desktop.calls[1].args.channel as string)).toBe(0);
  });
});

describe('platform operations', () => {
  it('map onto the granted plug-in commands', async () => {
    for (const cmd of [
      'plugin:process|restart',
      'plugin:shell|open',
      'plugin:app|version',
      'plugin:autostart|is_enabled',
      'plugin:autostart|enable',
      'plugin:autostart|disable',
      'plugin:clipboard-manager|write_text',
    ]) {
      desktop.respond(cmd, () => (cmd === 'plugin:app|version' ? '2.24.3' : cmd.endsWith('is_enabled') ? true : null));
    }
    await relaunch();
    await openUrl('https://voxlane.app/help');
    expect(await getVersion()).toBe('2.24.3');
    expect(await autostart.isEnabled()).toBe(true);
    await autostart.enable();
    await autostart.disable();
    await writeText('hello');
    expect(desktop.calls).toEqual([
      { cmd: 'plugin:process|restart', args: {} },
      { cmd: 'plugin:shell|open', args: { path: 'https://voxlane.app/help' } },
      { cmd: 'plugin:app|version', args: {} },
      { cmd: 'plugin:autostart|is_enabled', args: {} },
      { cmd: 'plugin:autostart|enable', args: {} },
      { cmd: 'plugin:autostart|disable', args: {} },
      { cmd: 'plugin:clipboard-manager|write_text', args: { text: 'hello' } },
    ]);
  });

});

describe('convertFileSrc', () => {
  it.each([
    ['/home/ann/.local/share/Voxlane/favicon_cache/mail.example.com.png', 'asset://localhost/%2Fhome%2Fann%2F.local%2Fshare%2FVoxlane%2Ffavicon_cache%2Fmail.example.com.png'],
    ['/tmp/a b/#?%.png', 'asset://localhost/%2Ftmp%2Fa%20b%2F%23%3F%25.png'],
    ['/tmp/ü.png', 'asset://localhost/%2Ftmp%2F%C3%BC.png'],
  ])('%s', (path, address) => {
    expect(convertFileSrc(path)).toBe(address);
  });

  it('throws for a path that cannot be encoded', () => {
    expect(() => convertFileSrc('/tmp/\ud800.png')).toThrow(URIError);
  });
});
