import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioFeedback, attachToWindow, soundEffectsSetting, type FeedbackEnvironment } from './feedback';

interface Ramp {
  kind: string;
  value: number;
  time: number;
}

class FakeContext {
  state: AudioContextState = 'running';
  currentTime = 10;
  destination = { name: 'out' };
  resumes = 0;
  tones: { frequency: number; start: number; stop: number; gain: Ramp[]; type: string }[] = [];
  async resume() {
    this.resumes++;
    this.state = 'running';
  }
  async suspend() {
    this.state = 'suspended';
  }
  async close() {
    this.state = 'closed';
  }
  createGain() {
    const gain: Ramp[] = [];
    return {
      gain: {
        setValueAtTime: (value: number, time: number) => gain.push({ kind: 'set', value, time }),
        linearRampToValueAtTime: (value: number, time: number) => gain.push({ kind: 'ramp', value, time }),
      },
      connect: (target: unknown) => expect(target).toBe(this.destination),
      ramps: gain,
    };
  }
  createOscillator() {
    const tone = { frequency: 0, start: NaN, stop: NaN, gain: [] as Ramp[], type: '' };
    this.tones.push(tone);
    const oscillator = {
      set type(value: string) {
        tone.type = value;
      },
      frequency: {
        set value(value: number) {
          tone.frequency = value;
        },
      },
      connect: (stage: { ramps: Ramp[] }) => (tone.gain = stage.ramps),
      start: (at: number) => (tone.start = at),
      stop: (at: number) => (tone.stop = at),
    };
    return oscillator;
  }
}

// The native player: plays what it is asked unless it is missing (no output device at start).
interface FakeWorld {
  playerMissing: boolean;
  played: string[];
  contexts: FakeContext[];
}

let world: FakeWorld;
let feedback: AudioFeedback;
let logs: string[];

beforeEach(() => {
  vi.useFakeTimers();
  world = { playerMissing: false, played: [], contexts: [] };
  const env: FeedbackEnvironment = {
    playNative: async (name) => {
      if (world.playerMissing) throw 'state not managed for field `state` on command `audio_feedback_play`';
      world.played.push(name);
    },
    createContext: () => {
      const context = new FakeContext();
      world.contexts.push(context);
      return context as unknown as AudioContext;
    },
    now: () => 1_700_000_000_000,
  };
  feedback = new AudioFeedback(env);
  logs = [];
  for (const level of ['log', 'error'] as const)
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logs.push(`${level}: ${args.map(String).join(' ')}`));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Plays and lets every load and tone timer run.
async function play(name: string) {
  const done = feedback.playSound(name);
  await vi.advanceTimersByTimeAsync(1000);
  await done;
}
const tones = () => world.contexts.flatMap((c) => c.tones.map((t) => t.frequency));

describe('playSound', () => {
  it('counts a disabled call and plays nothing', async () => {
    feedback.setAudioFeedbackEnabled(false);
    await play('start');
    await play('stop');
    expect(world.played).toEqual([]);
    expect(world.contexts).toEqual([]);
    expect(logs).toEqual([
      'log: [Audio] Audio feedback disabled',
      'log: [RECORDING-DEBUG] [Audio] Sound start skipped - audio disabled (call #1)',
      'log: [RECORDING-DEBUG] [Audio] Sound stop skipped - audio disabled (call #2)',
    ]);
    feedback.setAudioFeedbackEnabled(true);
    await play('start');
    expect(logs).toContain('log: [RECORDING-DEBUG] [Audio] playSound called: type=start, call #3, timestamp=1700000000000');
  });

  it('plays each file on the native player, every call, with no tones', async () => {
    for (const name of ['start', 'stop', 'error', 'success', 'notification', 'start']) await play(name);
    expect(world.played).toEqual(['start', 'stop', 'error', 'success', 'notification', 'start']);
    expect(world.contexts).toEqual([]);
    expect(logs.filter((l) => l.includes('played successfully'))).toHaveLength(6);
    expect(logs).toContain('log: [Audio] Playing file sound: error');
  });

  it('falls back to tones when the native player is missing, and does not ask it again', async () => {
    world.playerMissing = true;
    await play('error');
    await play('error');
    expect(world.played).toEqual([]);
    expect(tones()).toEqual([220, 196, 220, 196]);
    expect(logs).toContain('log: [Audio] File failed, falling back to synthesized for error');
    expect(logs.filter((l) => l.startsWith('error: [Audio] File sound error failed:'))).toHaveLength(1);
  });

  it('plays tones directly when files are off, and nothing for an unknown name', async () => {
    feedback.config.useFiles = false;
    await play('start');
    await play('chime');
    expect(world.played).toEqual([]);
    expect(tones()).toEqual([440, 554]);
  });

  it('never rejects, even when the audio context cannot be made', async () => {
    const broken = new AudioFeedback({
      playNative: () => Promise.reject('no player'),
      createContext: () => {
        throw new Error('no audio device');
      },
      now: () => 0,
    });
    const done = broken.playSound('stop');
    await vi.advanceTimersByTimeAsync(100);
    await expect(done).resolves.toBeUndefined();
    expect(logs.some((l) => l.startsWith('error: [Audio] playSound error for stop: Error: no audio device'))).toBe(true);
  });
});

describe('tones', () => {
  it.each([
    ['start', [[440, 0.1, 0.15, 0], [554, 0.15, 0.15, 80]]],
    ['stop', [[554, 0.1, 0.15, 0], [440, 0.15, 0.15, 80]]],
    ['error', [[220, 0.2, 0.1, 0], [196, 0.3, 0.1, 150]]],
    ['success', [[523, 0.1, 0.125, 0], [659, 0.1, 0.125, 80], [784, 0.15, 0.125, 160]]],
    ['notification', [[440, 0.08, 0.1, 0], [523, 0.12, 0.1, 60]]],
  ])('%s: frequency, envelope and start of each tone', async (name, expected) => {
    feedback.playSynthesizedSound(name);
    const context = world.contexts[0];
    await vi.advanceTimersByTimeAsync(200);
    expect(context.tones.map((t) => t.frequency)).toEqual(expected.map((e) => e[0]));
    for (const [i, [, duration, peak]] of expected.entries()) {
      const tone = context.tones[i];
      expect(tone.type).toBe('sine');
      expect(tone.start).toBe(10);
      expect(tone.stop).toBeCloseTo(10 + duration, 9);
      expect(tone.gain).toEqual([
        { kind: 'set', value: 0, time: 10 },
        { kind: 'ramp', value: expect.closeTo(peak, 9), time: 10.01 },
        { kind: 'ramp', value: 0, time: expect.closeTo(10 + duration, 9) },
      ]);
    }
  });

  it('starts the later tones by timers from the call', async () => {
    feedback.playSynthesizedSound('success');
    const context = world.contexts[0];
    expect(context.tones).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(79);
    expect(context.tones).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(context.tones).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(80);
    expect(context.tones).toHaveLength(3);
  });

  it('makes one context, and resumes a suspended one', () => {
    feedback.playTone(300, 0.1);
    feedback.playTone(300, 0.1);
    expect(world.contexts).toHaveLength(1);
    expect(logs.slice(0, 2)).toEqual(['log: [Audio] AudioContext state: creating new', 'log: [Audio] AudioContext state: running']);
    world.contexts[0].state = 'suspended';
    feedback.playTone(300, 0.1, 0.5);
    expect(world.contexts[0].resumes).toBeGreaterThan(0);
    expect(world.contexts[0].tones[2].gain[1].value).toBe(0.25);
  });
});

describe('window lifecycle', () => {
  it('suspends the context after 5 minutes hidden, and the next tone resumes it', async () => {
    feedback.playTone(440, 0.1);
    const context = world.contexts[0];
    feedback.onVisibilityChange(true);
    await vi.advanceTimersByTimeAsync(299_999);
    expect(context.state).toBe('running');
    await vi.advanceTimersByTimeAsync(1);
    expect(context.state).toBe('suspended');
    expect(logs).toContain('log: [Audio] Window hidden for 5min, suspending AudioContext');
    feedback.playTone(440, 0.1);
    expect(context.state).toBe('running');
  });

  it('cancels the suspension when the window is shown again in time', async () => {
    feedback.playTone(440, 0.1);
    const context = world.contexts[0];
    feedback.onVisibilityChange(true);
    await vi.advanceTimersByTimeAsync(200_000);
    feedback.onVisibilityChange(false);
    await vi.advanceTimersByTimeAsync(200_000);
    expect(context.state).toBe('running');
    expect(logs).toContain('log: [Audio] Window visible, resuming AudioContext');
  });

  it('does nothing on visibility changes before the first tone', async () => {
    feedback.onVisibilityChange(true);
    await vi.advanceTimersByTimeAsync(400_000);
    feedback.onVisibilityChange(false);
    expect(world.contexts).toEqual([]);
    expect(logs).toEqual([]);
  });

  it('makes no media element and asks for nothing at a gesture', async () => {
    const doc = Object.assign(new EventTarget(), { hidden: false });
    const win = Object.assign(new EventTarget(), { document: doc }) as unknown as Window;
    attachToWindow(feedback, win);
    doc.dispatchEvent(new Event('keydown'));
    doc.dispatchEvent(new Event('click'));
    await vi.advanceTimersByTimeAsync(100);
    expect(world.played).toEqual([]);
    expect(logs).toEqual([]);
  });

  it('disposes of the failures and the context before unload', async () => {
    const doc = Object.assign(new EventTarget(), { hidden: false });
    const win = Object.assign(new EventTarget(), { document: doc }) as unknown as Window;
    attachToWindow(feedback, win);
    world.playerMissing = true;
    await play('error');
    const context = world.contexts[0];
    win.dispatchEvent(new Event('beforeunload'));
    expect(context.state).toBe('closed');
    expect(logs.slice(-2)).toEqual(['log: [Audio] Disposing audio feedback system...', 'log: [Audio] Audio feedback disposed']);
    // Afterwards the player is asked again and a new context is made.
    world.playerMissing = false;
    await play('error');
    expect(world.played).toEqual(['error']);
    world.playerMissing = true;
    await play('stop');
    expect(world.contexts).toHaveLength(2);
  });
});

describe('soundEffectsSetting', () => {
  it.each([
    [null, true],
    ['{"soundEffects":false}', false],
    ['{"soundEffects":true}', true],
    ['{"theme":"dark"}', true],
    ['not json', true],
    ['null', true],
  ])('%j gives %j', (stored, on) => {
    expect(soundEffectsSetting({ getItem: () => stored })).toBe(on);
  });
});

describe('followSoundEffectsSetting', () => {
  it('reads the switch now and on each change of system_settings from another window', async () => {
    const { followSoundEffectsSetting } = await import('./feedback');
    const stored = new Map<string, string>([['system_settings', '{"soundEffects":false}']]);
    const win = Object.assign(new EventTarget(), { localStorage: { getItem: (key: string) => stored.get(key) ?? null } });
    const storageEvent = (key: string | null) => Object.assign(new Event('storage'), { key });
    const switches = () => logs.filter((l) => l.startsWith('log: [Audio] Audio feedback '));
    const stop = followSoundEffectsSetting(win as unknown as Window);
    expect(switches()).toEqual(['log: [Audio] Audio feedback disabled']);
    stored.set('system_settings', '{"soundEffects":true}');
    win.dispatchEvent(storageEvent('theme'));
    win.dispatchEvent(storageEvent('system_settings'));
    stored.delete('system_settings');
    win.dispatchEvent(storageEvent(null));
    expect(switches()).toEqual([
      'log: [Audio] Audio feedback disabled',
      'log: [Audio] Audio feedback enabled',
      'log: [Audio] Audio feedback enabled',
    ]);
    stop();
    win.dispatchEvent(storageEvent('system_settings'));
    expect(switches()).toHaveLength(3);
  });
});
