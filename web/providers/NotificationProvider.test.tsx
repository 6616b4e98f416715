// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { getNotificationsClient } from '../api/notifications';
import { AuthContextProvider, type AuthContextValue, type AuthStatus } from './AuthProvider';
import { NotificationProvider, UNREAD_POLL_MS, useNotifications, type NotificationContextValue } from './NotificationProvider';
import { RecordingContextProvider } from './RecordingProvider';

let seen: NotificationContextValue;
function Probe() {
  seen = useNotifications();
  return null;
}
const tree = (status: AuthStatus, accessToken: string | null) => (
  <AuthContextProvider value={{ status, accessToken } as AuthContextValue}>
    <RecordingContextProvider value={{ recordingState: 'hidden', isRecordingActive: false }}>
      <NotificationProvider>
        <Probe />
      </NotificationProvider>
    </RecordingContextProvider>
  </AuthContextProvider>
);
const settle = () => act(async () => {});

const client = getNotificationsClient();
let counts: number[];
beforeEach(() => {
  vi.useFakeTimers();
  counts = [3, 4, 4, 4];
  vi.spyOn(client, 'getUnreadCount').mockImplementation(async () => ({ count: counts.shift() ?? 0 }));
  vi.spyOn(client, 'getNotifications').mockResolvedValue({
    notifications: [{ id: 'n1', type: 'team_join', title: 't', body: 'b', read: false, created_at: '2026-01-01T00:00:00Z' }],
    unread_count: 1,
    total: 1,
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

it('polls at once and every 5 minutes, again at once for a new token, and empties at sign-out', async () => {
  const view = render(tree('authenticated', 'token-a'));
  await settle();
  expect(client.getUnreadCount).toHaveBeenCalledTimes(1);
  expect(seen.unreadCount).toBe(3);
  await act(async () => vi.advanceTimersByTime(UNREAD_POLL_MS));
  expect(client.getUnreadCount).toHaveBeenCalledTimes(2);
  expect(seen.unreadCount).toBe(4);

  view.rerender(tree('authenticated', 'token-b'));
  await settle();
  expect(client.getUnreadCount).toHaveBeenCalledTimes(3);
  // The timer was rebuilt: the next poll comes a whole period after the new token.
  await act(async () => vi.advanceTimersByTime(UNREAD_POLL_MS - 1));
  expect(client.getUnreadCount).toHaveBeenCalledTimes(3);
  await act(async () => vi.advanceTimersByTime(1));
  expect(client.getUnreadCount).toHaveBeenCalledTimes(4);

  await act(async () => seen.openDropdown());
  expect(seen.notifications).toHaveLength(1);
  act(() => seen.updateUnreadCountFromPush(7));
  expect(seen.unreadCount).toBe(7);

  view.rerender(tree('unauthenticated', null));
  await settle();
  expect([seen.unreadCount, seen.notifications.length, seen.total]).toEqual([0, 0, 0]);
  await act(async () => vi.advanceTimersByTime(3 * UNREAD_POLL_MS));
  expect(client.getUnreadCount).toHaveBeenCalledTimes(4);
});

it('drops an answer that comes after the sign-out', async () => {
  let answer: (value: { count: number }) => void = () => {};
  vi.mocked(client.getUnreadCount).mockImplementation(() => new Promise((resolve) => (answer = resolve)));
  const view = render(tree('authenticated', 'token-a'));
  view.rerender(tree('unauthenticated', null));
  await act(async () => answer({ count: 9 }));
  expect(seen.unreadCount).toBe(0);
});

it('keeps the sound switch in local storage: missing means on, anything but "true" off', async () => {
  localStorage.setItem('voxlane:notification-sound', 'no');
  render(tree('unauthenticated', null));
  expect(seen.soundEnabled).toBe(false);
  act(() => seen.setSoundEnabled(true));
  expect(localStorage.getItem('voxlane:notification-sound')).toBe('true');
  localStorage.removeItem('voxlane:notification-sound');
});

it('throws outside the provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useNotifications must be used within NotificationProvider');
});
