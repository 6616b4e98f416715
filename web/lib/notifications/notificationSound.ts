// When the notification sound plays: on every rise of the unread count while the switch is on, or,
// when the count rises during a recording (or its processing), once, 500 ms after the recording has
// ended, so that the sound never lands in a dictation. Plays are best-effort, on the program's own
// player (the recording of "/sounds/notification.wav", at that player's volume, half by default):
// no media element in the page.
import { invoke } from '../bridge';

export const PENDING_SOUND_DELAY_MS = 500;

export interface SoundTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const windowTimers: SoundTimers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class NotificationSoundRules {
  private previousCount = 0;
  private pending = false;
  private wasRecording = false;
  private timer: unknown;

  constructor(
    private readonly play: () => void,
    private readonly timers: SoundTimers = windowTimers,
  ) {}

  countChanged(count: number, soundEnabled: boolean, recordingActive: boolean) {
    if (count > this.previousCount && soundEnabled) {
      if (recordingActive) this.pending = true;
      else this.play();
    }
    this.previousCount = count;
  }

  // The switch as it stands when the recording ends decides; a switch turned off meanwhile plays nothing.
  recordingChanged(active: boolean, soundEnabled: boolean) {
    const ended = this.wasRecording && !active;
    this.wasRecording = active;
    // A new recording inside the hold keeps the sound for the end of that one.
    if (active && this.timer !== undefined) this.dispose();
    if (!ended || !this.pending) return;
    this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => {
      this.timer = undefined;
      this.pending = false;
      if (soundEnabled) this.play();
    }, PENDING_SOUND_DELAY_MS);
  }

  dispose() {
    this.timers.clearTimeout(this.timer);
    this.timer = undefined;
  }
}

export async function playNotificationSound(
  play: () => Promise<unknown> = () => invoke('audio_feedback_play', { sound: 'notification' }),
): Promise<void> {
  try {
    await play();
  } catch {
    // No player, or a refused playback, changes nothing.
  }
}
