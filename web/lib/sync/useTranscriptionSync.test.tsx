// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, removeFakeDesktop, serveDatabase, type FakeDesktop } from '../../test/fakeDesktop';
import { getTranscriptionsClient } from '../../api/transcriptions';
import { useTranscriptionSync, type UseTranscriptionSyncOptions } from './useTranscriptionSync';

let desktop: FakeDesktop;
const setOnline = (online: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);

beforeEach(() => {
  desktop = installFakeDesktop();
  serveDatabase(desktop);
  // Nothing answers there: a pull fails, a push of nothing succeeds.
  getTranscriptionsClient({ baseUrl: 'http://127.0.0.1:1' });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  removeFakeDesktop();
});

const mount = (options: UseTranscriptionSyncOptions) =>
  renderHook((props: UseTranscriptionSyncOptions) => useTranscriptionSync(props), { initialProps: options });
const pushesOf = (userId: string) => desktop.callsOf('db_get_transcriptions_to_sync').filter((args) => args.userId === userId).length;

describe('useTranscriptionSync', () => {
  it('runs one push and one pull for each user that signs in, and stores sync as on', async () => {
    setOnline(true);
    const hook = mount({ userId: null });
    expect(pushesOf('u1')).toBe(0);
    hook.rerender({ userId: 'u1' });
    await waitFor(() => expect(hook.result.current.status).toBe('success'));
    hook.rerender({ userId: 'u1' });
    hook.rerender({ userId: 'u2' });
    await waitFor(() => expect(pushesOf('u2')).toBe(1));
    expect(pushesOf('u1')).toBe(1);
    expect(desktop.callsOf('db_set_setting')).toContainEqual({ key: 'sync_enabled', value: 'true' });
    await waitFor(() => expect(desktop.callsOf('db_get_setting').map((a) => a.key)).toContain('last_pull_timestamp_u2'));
  });

  it('offline: the push says so and sets the status, the pull says so and leaves it', async () => {
    setOnline(false);
    const hook = mount({ userId: 'u1' });
    expect(hook.result.current.isOnline).toBe(false);
    let push, pull;
    await act(async () => {
      push = await hook.result.current.syncAll();
    });
    expect(push).toEqual({ synced: 0, created: 0, updated: 0, failed: 0, errors: ['Offline'] });
    expect(hook.result.current.status).toBe('offline');
    await act(async () => {
      pull = await hook.result.current.pullAll();
    });
    expect(pull).toEqual({ pulled: 0, saved: 0, failed: 0, errors: ['Offline'] });
    expect(pushesOf('u1')).toBe(0);
  });

  it('follows the window going offline and online, and a turned-off switch stops the push', async () => {
    setOnline(true);
    const hook = mount({ userId: 'u1', autoSync: false });
    act(() => void window.dispatchEvent(new Event('offline')));
    expect(hook.result.current).toMatchObject({ isOnline: false, status: 'offline' });
    act(() => void window.dispatchEvent(new Event('online')));
    expect(hook.result.current).toMatchObject({ isOnline: true, status: 'offline' });
    act(() => hook.result.current.setSyncEnabled(false));
    expect(desktop.callsOf('db_set_setting')).toContainEqual({ key: 'sync_enabled', value: 'false' });
    await expect(hook.result.current.syncAll()).resolves.toMatchObject({ errors: ['Sync disabled'] });
    await expect(hook.result.current.syncTranscription('t1')).resolves.toBe(false);
    // The single fetch ignores the switch; nothing answers, so it reports false without rejecting.
    await expect(hook.result.current.pullTranscription('t1')).resolves.toBe(false);
  });
});
