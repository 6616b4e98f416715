// The signed-in user's notifications: the unread count (polled every 5 minutes, pushed by the sync
// socket, lowered at once by a mark), the list the dropdown shows, and the notification sound.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getNotificationsClient, type Notification } from '../api/notifications';
import { NotificationSoundRules, playNotificationSound } from '../lib/notifications/notificationSound';
import { useRecording } from './RecordingProvider';
import { useAuth } from './AuthProvider';

export const UNREAD_POLL_MS = 300_000;
export const PAGE_SIZE = 20;
export const NOTIFICATION_SOUND_KEY = 'voxlane:notification-sound';

export interface NotificationContextValue {
  notifications: Notification[];
  unreadCount: number;
  total: number;
  isLoading: boolean;
  isDropdownOpen: boolean;
  soundEnabled: boolean;
  openDropdown(): void;
  closeDropdown(): void;
  toggleDropdown(): void;
  refreshNotifications(): Promise<void>;
  refreshUnreadCount(): Promise<void>;
  loadMore(): Promise<void>;
  markAsRead(id: string): Promise<void>;
  markAllAsRead(): Promise<void>;
  setSoundEnabled(on: boolean): void;
  updateUnreadCountFromPush(count: number): void;
}

const NotificationContext = createContext<NotificationContextValue | null>(null);

// Missing means on; anything but "true" means off.
export function readSoundSetting(storage: Pick<Storage, 'getItem'> = localStorage): boolean {
  const value = storage.getItem(NOTIFICATION_SOUND_KEY);
  return value === null || value === 'true';
}

export function NotificationProvider({ children }: { children: ReactNode }) {
  const { status, accessToken } = useAuth();
  const { isRecordingActive } = useRecording();
  const signedIn = status === 'authenticated';
  const client = getNotificationsClient();

  const [notifications, setNotifications] = useState<Notification[]>([]);
  const [unreadCount, setUnreadCount] = useState(0);
  const [total, setTotal] = useState(0);
  const [isLoading, setIsLoading] = useState(false);
  const [isDropdownOpen, setIsDropdownOpen] = useState(false);
  const [soundEnabled, setSoundState] = useState(() => readSoundSetting());

  // What the operations read without being rebuilt on every change.
  const live = useRef({ signedIn, isLoading, loadingMore: false, notifications, isDropdownOpen, soundEnabled, isRecordingActive });
  live.current = { ...live.current, signedIn, isLoading, notifications, isDropdownOpen, soundEnabled, isRecordingActive };
  // Moves on at every sign-in and sign-out, so that an answer for an earlier session sets nothing.
  const session = useRef(0);

  const sound = useRef<NotificationSoundRules | null>(null);
  sound.current ??= new NotificationSoundRules(() => void playNotificationSound());
  useEffect(() => () => sound.current?.dispose(), []);

  useEffect(() => {
    client.setTokenGetter(async () => accessToken);
  }, [client, accessToken]);

  useEffect(() => {
    session.current += 1;
    if (!signedIn) {
      setUnreadCount(0);
      setNotifications([]);
      setTotal(0);
      return;
    }
    const mine = session.current;
    const fetchCount = () => {
      if (!accessToken) return;
      client
        .getUnreadCount()
        .then(({ count }) => {
          if (session.current === mine && typeof count === 'number') setUnreadCount(count);
        })
        .catch(() => {});
    };
    fetchCount();
    const timer = setInterval(fetchCount, UNREAD_POLL_MS);
    return () => clearInterval(timer);
  }, [client, signedIn, accessToken]);

  useEffect(() => {
    sound.current?.countChanged(unreadCount, live.current.soundEnabled, live.current.isRecordingActive);
  }, [unreadCount]);

  useEffect(() => {
    sound.current?.recordingChanged(isRecordingActive, live.current.soundEnabled);
  }, [isRecordingActive]);

  const refreshNotifications = useCallback(async () => {
    if (!live.current.signedIn) return;
    const mine = session.current;
    setIsLoading(true);
    live.current.isLoading = true;
    try {
      const page = await client.getNotifications(PAGE_SIZE, 0);
      if (session.current !== mine) return;
      setNotifications(page.notifications);
      setUnreadCount(page.unread_count);
      setTotal(page.total);
    } catch {
      // The list and the count stay as they were.
    } finally {
      live.current.isLoading = false;
      setIsLoading(false);
    }
  }, [client]);

  const refreshUnreadCount = useCallback(async () => {
    if (!live.current.signedIn) return;
    const mine = session.current;
    try {
      const { count } = await client.getUnreadCount();
      if (session.current === mine) setUnreadCount(count);
    } catch {
      // The count stays.
    }
  }, [client]);

  // One next page at a time: a second click while one loads would ask for the same offset again.
  const loadMore = useCallback(async () => {
    const state = live.current;
    if (!state.signedIn || state.isLoading || state.loadingMore) return;
    const mine = session.current;
    state.loadingMore = true;
    try {
      const page = await client.getNotifications(PAGE_SIZE, state.notifications.length);
      if (session.current !== mine) return;
      setNotifications((list) => [...list, ...page.notifications]);
      setTotal(page.total);
    } catch {
      // The list stays.
    } finally {
      live.current.loadingMore = false;
    }
  }, [client]);

  const markAsRead = useCallback(
    async (id: string) => {
      setNotifications((list) => list.map((n) => (n.id === id ? { ...n, read: true } : n)));
      setUnreadCount((count) => Math.max(0, count - 1));
      try {
        await client.markAsRead(id);
      } catch {
        await refreshNotifications();
      }
    },
    [client, refreshNotifications],
  );

  const markAllAsRead = useCallback(async () => {
    setNotifications((list) => list.map((n) => ({ ...n, read: true })));
    setUnreadCount(0);
    try {
      await client.markAllAsRead();
    } catch {
      await refreshNotifications();
    }
  }, [client, refreshNotifications]);

  const openDropdown = useCallback(() => {
    setIsDropdownOpen(true);
    live.current.isDropdownOpen = true;
    void refreshNotifications();
  }, [refreshNotifications]);

  const closeDropdown = useCallback(() => {
    setIsDropdownOpen(false);
    live.current.isDropdownOpen = false;
  }, []);

  const toggleDropdown = useCallback(() => {
    if (live.current.isDropdownOpen) closeDropdown();
    else openDropdown();
  }, [closeDropdown, openDropdown]);

  const setSoundEnabled = useCallback((on: boolean) => {
    setSoundState(on);
    live.current.soundEnabled = on;
    try {
      localStorage.setItem(NOTIFICATION_SOUND_KEY, String(on));
    } catch {
      // Kept for this window's life.
    }
  }, []);

  const updateUnreadCountFromPush = useCallback((count: number) => setUnreadCount(count), []);

  const value = useMemo<NotificationContextValue>(
    () => ({
      notifications, unreadCount, total, isLoading, isDropdownOpen, soundEnabled,
      openDropdown, closeDropdown, toggleDropdown, refreshNotifications, refreshUnreadCount, loadMore,
      markAsRead, markAllAsRead, setSoundEnabled, updateUnreadCountFromPush,
    }),
    [
      notifications, unreadCount, total, isLoading, isDropdownOpen, soundEnabled,
      openDropdown, closeDropdown, toggleDropdown, refreshNotifications, refreshUnreadCount, loadMore,
      markAsRead, markAllAsRead, setSoundEnabled, updateUnreadCountFromPush,
    ],
  );
  return <NotificationContext.Provider value={value}>{children}</NotificationContext.Provider>;
}

export function useNotifications(): NotificationContextValue {
  const value = useContext(NotificationContext);
  if (!value) throw new Error('useNotifications must be used within NotificationProvider');
  return value;
}

// For tests of the chrome: a value given outright.
export const NotificationContextProvider = NotificationContext.Provider;
