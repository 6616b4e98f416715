import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioFeedback, attachToWindow, soundEffectsSetting, soundFiles, type FeedbackEnvironment } from './feedback';

// An audio element: loads (or fails) on the next timer turn by the file's fate, and plays unless
// playback is refused.
class FakeAudio extends EventTarget {
  volume = 1;
  currentTime = 0;
  preload = '';
  plays = 0;
  paused = true;
  constructor(
    public src: string | null,
    private readonly world: FakeWorld,
  ) {
    super();
    setTimeout(() => this.dispatchEvent(new Event(world.missing.has(src!) ? 'error' : 'canplaythrough')), world.loadMs);
  }
  async play() {
    if (this.world.refusePlay) throw new DOMException('play() is not allowed', 'NotAllowedError');
    this.plays++;
    this.paused = false;
  }
  pause() {
    this.paused = true;
  }
  removeAttribute(name: string) {
    if (name === 'src') this.src = null;
  }
  load() {}
}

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

interface FakeWorld {
  missing: Set<string>;
  refusePlay: boolean;
  loadMs: number;
  elements: FakeAudio[];
  contexts: FakeContext[];
}

let world: FakeWorld;
let feedback: AudioFeedback;
let logs: string[];

beforeEach(() => {
  vi.useFakeTimers();
  world = { missing: new Set(), refusePlay: false, loadMs: 20, elements: [], contexts: [] };
  const env: FeedbackEnvironment = {
    createAudio: (path) => {
      const element = new FakeAudio(path, world);
      world.elements.push(element);
      return element as unknown as HTMLAudioElement;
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
    expect(world.elements).toEqual([]);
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

  it('loads a file on first use, at the volume, and reuses the element', async () => {
    await play('success');
    await play('success');
    expect(world.elements).toHaveLength(1);
    const [element] = world.elements;
    expect(element.src).toBe('/sounds/success.wav');
    expect(element.volume).toBe(0.5);
    expect(element.plays).toBe(2);
    expect(world.contexts).toEqual([]);
    expect(logs.filter((l) => l.includes('played successfully'))).toHaveLength(2);
  });

  it('restarts one element when a second call comes 50 ms later', async () => {
    world.loadMs = 10;
    await play('start');
    const element = world.elements[0];
    element.currentTime = 0.05;
    const first = feedback.playSound('start');
    await vi.advanceTimersByTimeAsync(50);
    element.currentTime = 0.05;
    const second = feedback.playSound('start');
    await vi.advanceTimersByTimeAsync(10);
    await Promise.all([first, second]);
    expect(world.elements).toHaveLength(1);
    expect(element.currentTime).toBe(0);
    expect(element.plays).toBe(3);
  });

  it('shares the load between two calls while the file is still loading', async () => {
    world.loadMs = 200;
    const first = feedback.playSound('stop');
    await vi.advanceTimersByTimeAsync(50);
    const second = feedback.playSound('stop');
    await vi.advanceTimersByTimeAsync(500);
    await Promise.all([first, second]);
    expect(world.elements).toHaveLength(1);
    expect(world.elements[0].plays).toBe(2);
  });

  it('falls back to tones for a missing file and never requests it again', async () => {
    world.missing.add(soundFiles.error);
    await play('error');
    await play('error');
    expect(world.elements).toHaveLength(1);
    expect(tones()).toEqual([220, 196, 220, 196]);
    expect(logs).toContain('log: [Audio] File failed, falling back to synthesized for error');
    expect(logs.filter((l) => l.startsWith('error: [Audio] File sound error failed: Error: Failed to load /sounds/error.wav'))).toHaveLength(1);
  });

  it('falls back once for a refused playback and tries the file again next time', async () => {
    world.refusePlay = true;
    await play('notification');
    expect(tones()).toEqual([440, 523]);
    world.refusePlay = false;
    await play('notification');
    expect(world.elements).toHaveLength(1);
    expect(world.elements[0].plays).toBe(1);
    expect(tones()).toEqual([440, 523]);
  });

  it('plays tones directly when files are off, and nothing for an unknown name', async () => {
    feedback.config.useFiles = false;
    await play('start');
    await play('chime');
    expect(world.elements).toEqual([]);
    expect(tones()).toEqual([440, 554]);
  });

  it('never rejects, even when the audio context cannot be made', async () => {
    world.missing.add(soundFiles.stop);
    const broken = new AudioFeedback({
      createAudio: (path) => new FakeAudio(path, world) as unknown as HTMLAudioElement,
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

  it('preloads every file at the first gesture only, marking failures', async () => {
    world.missing.add(soundFiles.stop);
    const doc = Object.assign(new EventTarget(), { hidden: false });
    const win = Object.assign(new EventTarget(), { document: doc }) as unknown as Window;
    attachToWindow(feedback, win);
    doc.dispatchEvent(new Event('keydown'));
    doc.dispatchEvent(new Event('click'));
    await vi.advanceTimersByTimeAsync(100);
    expect(world.elements.map((e) => [e.src, e.preload, e.volume])).toEqual(
      Object.values(soundFiles).map((path) => [path, 'auto', 0.5]),
    );
    expect(logs).toContain('log: [Audio] Preloaded start successfully');
    expect(logs).toContain('error: [Audio] Failed to preload stop: /sounds/stop.wav');
    await play('start');
    await play('stop');
    expect(world.elements).toHaveLength(5);
    expect(tones()).toEqual([554, 440]);
  });

  it('disposes of elements, failures and the context before unload', async () => {
    world.missing.add(soundFiles.error);
    const doc = Object.assign(new EventTarget(), { hidden: false });
    const win = Object.assign(new EventTarget(), { document: doc }) as unknown as Window;
    attachToWindow(feedback, win);
    await play('start');
    await play('error');
    const context = world.contexts[0];
    win.dispatchEvent(new Event('beforeunload'));
    expect(world.elements[0].paused).toBe(true);
    expect(world.elements[0].src).toBeNull();
    expect(context.state).toBe('closed');
    expect(logs.slice(-2)).toEqual(['log: [Audio] Disposing audio feedback system...', 'log: [Audio] Audio feedback disposed']);
    // Afterwards the failed file is tried again and a new context is made.
    await play('error');
    expect(world.elements).toHaveLength(3);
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
