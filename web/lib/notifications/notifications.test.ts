import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatRelativeTime } from './relativeTime';
import { NotificationSoundRules, playNotificationSound } from './notificationSound';

describe('relative times', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const t = (key: string, options?: { count: number }) => (options ? `${key}:${options.count}` : key);
  const m = 60_000;
  const h = 60 * m;
  const d = 24 * h;

  it.each([
    ['in the future', -5 * m, 'notifications.timeAgo.now'],
    ['59 s', 59_999, 'notifications.timeAgo.now'],
    ['1 min', m, 'notifications.timeAgo.minutes:1'],
    ['59 min 59 s', h - 1000, 'notifications.timeAgo.minutes:59'],
    ['1 h', h, 'notifications.timeAgo.hours:1'],
    ['23 h 59 min', d - m, 'notifications.timeAgo.hours:23'],
    ['exactly 24 h', d, 'notifications.timeAgo.yesterday'],
    ['47 h 59 min', 2 * d - m, 'notifications.timeAgo.yesterday'],
    ['48 h', 2 * d, 'notifications.timeAgo.days:2'],
    ['6 d 23 h', 7 * d - h, 'notifications.timeAgo.days:6'],
  ])('%s ago', (_name, elapsed, text) => {
    expect(formatRelativeTime(ago(elapsed), now, t)).toBe(text);
  });

  it('shows the date in the default locale format from 7 days on, and nothing for an unreadable time', () => {
    expect(formatRelativeTime(ago(7 * d), now, t)).toBe(new Date(now - 7 * d).toLocaleDateString());
    expect(formatRelativeTime('not a date', now, t)).toBe('');
  });
});

describe('the sound rules', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function rules() {
    const play = vi.fn();
    return { play, sound: new NotificationSoundRules(play) };
  }

  it('plays on each rise with the switch on, never on an equal or lower count', () => {
    const { play, sound } = rules();
    sound.countChanged(3, true, false); // the first count after sign-in
    sound.countChanged(3, true, false);
    sound.countChanged(2, true, false); // a local mark
    sound.countChanged(3, true, false); // a poll undoing it
    sound.countChanged(5, false, false); // switch off: nothing, but the count moves on
    sound.countChanged(5, true, false);
    expect(play).toHaveBeenCalledTimes(2);
  });

  it('holds rises during a recording and plays once 500 ms after it ends', () => {
    const { play, sound } = rules();
    sound.recordingChanged(true, true);
    sound.countChanged(1, true, true);
    sound.countChanged(2, true, true);
    sound.countChanged(4, true, true);
    expect(play).not.toHaveBeenCalled();
    sound.recordingChanged(false, true);
    vi.advanceTimersByTime(499);
    expect(play).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(play).toHaveBeenCalledTimes(1);
    // The mark is cleared: the next recording's end plays nothing.
    sound.recordingChanged(true, true);
    sound.recordingChanged(false, true);
    vi.advanceTimersByTime(1000);
    expect(play).toHaveBeenCalledTimes(1);
  });

  it('plays nothing at the end when the switch was turned off during the recording', () => {
    const { play, sound } = rules();
    sound.recordingChanged(true, true);
    sound.countChanged(1, true, true);
    sound.recordingChanged(false, false);
    vi.advanceTimersByTime(1000);
    expect(play).not.toHaveBeenCalled();
  });

  it('keeps the held sound for the end of a recording that starts inside the 500 ms', () => {
    const { play, sound } = rules();
    sound.recordingChanged(true, true);
    sound.countChanged(1, true, true);
    sound.recordingChanged(false, true);
    vi.advanceTimersByTime(300);
    sound.recordingChanged(true, true);
    vi.advanceTimersByTime(1000);
    expect(play).not.toHaveBeenCalled();
    sound.recordingChanged(false, true);
    vi.advanceTimersByTime(500);
    expect(play).toHaveBeenCalledTimes(1);
  });
});

describe('the sound player', () => {
  it('asks the native player for the notification sound and swallows its refusal', async () => {
    const asked: string[] = [];
    await playNotificationSound(async () => void asked.push('played'));
    await expect(playNotificationSound(() => Promise.reject(new Error('no player')))).resolves.toBeUndefined();
    expect(asked).toEqual(['played']);
  });
});
