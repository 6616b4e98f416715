// The web interface's short feedback sounds: the five recordings under "/sounds/", played by the
// program's own player (the same files, decoded once at its start) through the bridge, with
// synthesised tone patterns standing in when that player cannot play. No page makes a media element
// for them: WebKitGTK's web process can deadlock when a page goes while such an element is still
// loading. Every window that loads this module (the main window and the overlay) has its own
// instance: its own switch, failed set and audio context for the tones.

import { exposeToAutomation } from '../automation';
import { invoke } from '../bridge';

export type FeedbackSoundName = 'start' | 'stop' | 'error' | 'success' | 'notification';

export const soundFiles: Record<FeedbackSoundName, string> = {
  start: '/sounds/start.wav',
  stop: '/sounds/stop.wav',
  error: '/sounds/error.wav',
  success: '/sounds/success.wav',
  notification: '/sounds/notification.wav',
};

export interface AudioFeedbackConfig {
  enabled: boolean;
  volume: number;
  useFiles: boolean;
}

// (frequency Hz, duration s, gain, start ms after the call)
type Tone = [number, number, number, number];

const TONES: Record<FeedbackSoundName, Tone[]> = {
  start: [
    [440, 0.1, 0.3, 0],
    [554, 0.15, 0.3, 80],
  ],
  stop: [
    [554, 0.1, 0.3, 0],
    [440, 0.15, 0.3, 80],
  ],
  error: [
    [220, 0.2, 0.2, 0],
    [196, 0.3, 0.2, 150],
  ],
  success: [
    [523, 0.1, 0.25, 0],
    [659, 0.1, 0.25, 80],
    [784, 0.15, 0.25, 160],
  ],
  notification: [
    [440, 0.08, 0.2, 0],
    [523, 0.12, 0.2, 60],
  ],
};

const HIDDEN_SUSPEND_MS = 300_000;
const SETTINGS_KEY = 'system_settings';

// What an instance needs of its window; tests hand in fakes.
export interface FeedbackEnvironment {
  // Plays the sound on the native player; rejects with the bridge's error text.
  playNative(name: FeedbackSoundName): Promise<void>;
  createContext(): AudioContext;
  now(): number;
}

const browserEnvironment: FeedbackEnvironment = {
  playNative: async (name) => {
    await invoke('audio_feedback_play', { sound: name });
  },
  createContext: () => new AudioContext(),
  now: () => Date.now(),
};

const isSoundName = (name: string): name is FeedbackSoundName => Object.hasOwn(soundFiles, name);

export class AudioFeedback {
  readonly config: AudioFeedbackConfig = { enabled: true, volume: 0.5, useFiles: true };
  // Sounds the native player refused: it is missing for the whole run (no output device at start), so
  // they stay on tones for the window's life.
  private readonly failed = new Set<string>();
  private context: AudioContext | null = null;
  private callCount = 0;
  private hiddenTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly env: FeedbackEnvironment = browserEnvironment) {}

  async playSound(name: FeedbackSoundName | string): Promise<void> {
    const n = ++this.callCount;
    if (!this.config.enabled) {
      console.log(`[RECORDING-DEBUG] [Audio] Sound ${name} skipped - audio disabled (call #${n})`);
      return;
    }
    try {
      console.log(`[RECORDING-DEBUG] [Audio] playSound called: type=${name}, call #${n}, timestamp=${this.env.now()}`);
      if (this.config.useFiles) {
        if (await this.playFileSound(name)) return;
        console.log(`[Audio] File failed, falling back to synthesized for ${name}`);
      }
      this.playSynthesizedSound(name);
    } catch (error) {
      console.error(`[Audio] playSound error for ${name}:`, error);
    }
  }

  setAudioFeedbackEnabled(on: boolean) {
    console.log(`[Audio] Audio feedback ${on ? 'enabled' : 'disabled'}`);
    this.config.enabled = on;
  }

  // Whether the file played: the native player took it. A refusal keeps the sound on tones for the
  // window's life.
  async playFileSound(name: string): Promise<boolean> {
    if (!isSoundName(name) || this.failed.has(name)) return false;
    console.log(`[Audio] Playing file sound: ${name}`);
    try {
      await this.env.playNative(name);
      console.log(`[Audio] File sound ${name} played successfully`);
      return true;
    } catch (error) {
      console.error(`[Audio] File sound ${name} failed:`, error);
      this.failed.add(name);
      return false;
    }
  }

  getAudioContext(): AudioContext {
    console.log(`[Audio] AudioContext state: ${this.context ? this.context.state : 'creating new'}`);
    this.context ??= this.env.createContext();
    if (this.context.state === 'suspended') this.context.resume().catch(() => {});
    return this.context;
  }

  playTone(frequency: number, duration: number, gain = 0.3) {
    const context = this.getAudioContext();
    if (context.state === 'suspended') context.resume().catch(() => {});
    const oscillator = context.createOscillator();
    const stage = context.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    oscillator.connect(stage);
    stage.connect(context.destination);
    const now = context.currentTime;
    stage.gain.setValueAtTime(0, now);
    stage.gain.linearRampToValueAtTime(gain * this.config.volume, now + 0.01);
    stage.gain.linearRampToValueAtTime(0, now + duration);
    oscillator.start(now);
    oscillator.stop(now + duration);
  }

  playSynthesizedSound(name: string) {
    console.log(`[Audio] Playing synthesized sound: ${name}`);
    if (!isSoundName(name)) return;
    for (const [frequency, duration, gain, at] of TONES[name]) {
      if (at === 0) this.playTone(frequency, duration, gain);
      else setTimeout(() => this.playTone(frequency, duration, gain), at);
    }
  }

  // The window's visibility changed. A context left running in a hidden window keeps the audio
  // device busy; it is suspended after five minutes out of sight.
  onVisibilityChange(hidden: boolean) {
    if (!this.context) return;
    if (hidden) {
      clearTimeout(this.hiddenTimer);
      this.hiddenTimer = setTimeout(() => {
        this.hiddenTimer = undefined;
        if (!this.context) return;
        console.log('[Audio] Window hidden for 5min, suspending AudioContext');
        this.context.suspend().catch(() => {});
      }, HIDDEN_SUSPEND_MS);
    } else {
      clearTimeout(this.hiddenTimer);
      this.hiddenTimer = undefined;
      console.log('[Audio] Window visible, resuming AudioContext');
      this.context.resume().catch(() => {});
    }
  }

  disposeAudioFeedback() {
    console.log('[Audio] Disposing audio feedback system...');
    clearTimeout(this.hiddenTimer);
    this.hiddenTimer = undefined;
    this.failed.clear();
    if (this.context) {
      this.context.close().catch((error: unknown) => console.error('[Audio] Error closing context:', error));
      this.context = null;
    }
    console.log('[Audio] Audio feedback disposed');
  }
}

// The switch as the `system_settings` record of local storage holds it: on unless soundEffects is
// exactly false; an absent or unreadable record leaves the sounds on.
export function soundEffectsSetting(storage: Pick<Storage, 'getItem'>): boolean {
  try {
    const record = JSON.parse(storage.getItem(SETTINGS_KEY) ?? 'null') as { soundEffects?: unknown } | null;
    return record?.soundEffects !== false;
  } catch {
    return true;
  }
}

// Wires an instance to its window: visibility drives the context's suspension, and the page's unload
// disposes of everything.
export function attachToWindow(feedback: AudioFeedback, win: Window) {
  const doc = win.document;
  doc.addEventListener('visibilitychange', () => feedback.onVisibilityChange(doc.hidden));
  win.addEventListener('beforeunload', () => feedback.disposeAudioFeedback());
}

let instance: AudioFeedback | undefined;

function feedback(): AudioFeedback {
  if (!instance) {
    instance = new AudioFeedback();
    if (typeof window !== 'undefined' && typeof document !== 'undefined') attachToWindow(instance, window);
  }
  return instance;
}

// This window's instance is made, and wired to the window, when the module loads in a page.
if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  feedback();
  exposeToAutomation('playSound', (name: string) => feedback().playSound(name));
  exposeToAutomation('playFileSound', (name: string) => feedback().playFileSound(name));
}

export const playSound = (name: FeedbackSoundName | string) => feedback().playSound(name);
export const playErrorSound = () => void feedback().playSound('error').catch(() => {});
export const playSuccessSound = () => void feedback().playSound('success').catch(() => {});
export const setAudioFeedbackEnabled = (on: boolean) => feedback().setAudioFeedbackEnabled(on);
export const playFileSound = (name: FeedbackSoundName | string) => feedback().playFileSound(name);
export const getAudioContext = () => feedback().getAudioContext();
export const playTone = (frequency: number, duration: number, gain?: number) => feedback().playTone(frequency, duration, gain);
export const playSynthesizedSound = (name: FeedbackSoundName | string) => feedback().playSynthesizedSound(name);
export const disposeAudioFeedback = () => feedback().disposeAudioFeedback();

// For a window that has no settings page of its own (the overlay): keeps this window's switch on
// `system_settings.soundEffects`, read now and on each change of that key from another window.
// Answers the function that stops following.
export function followSoundEffectsSetting(win: Window = window): () => void {
  const apply = () => setAudioFeedbackEnabled(soundEffectsSetting(win.localStorage));
  const onStorage = (event: StorageEvent) => {
    // A null key is a clear() of the whole storage.
    if (event.key === SETTINGS_KEY || event.key === null) apply();
  };
  apply();
  win.addEventListener('storage', onStorage);
  return () => win.removeEventListener('storage', onStorage);
}
