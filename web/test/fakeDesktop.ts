// A stand-in for the script the framework injects, recording calls and delivering events the way the
// native side does: to every listener of the name, asynchronously registered.
import type { InjectedApi, InjectedEvent } from '../lib/bridge';
import type { NativeEventName, NativeEvents, PageEventName, PageEvents } from '../lib/desktopContract';
import { createFakeDatabase, type FakeDatabase, type FakeDatabaseSeed } from '../e2e/fakeDatabase.js';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Handler = (event: InjectedEvent) => void;

// One scripted answer: a value, or a rejection with a plain error text, each after an optional delay.
export type Scripted = { value?: unknown; error?: string; delayMs?: number };

export class FakeDesktop implements InjectedApi {
  calls: Call[] = [];
  emitted: { target?: string; event: string; payload: unknown }[] = [];
  private handlers = new Map<number, { event: string; handler: Handler }>();
  private nextId = 1;
  private responders = new Map<string, (args: Record<string, unknown>) => unknown>();
  private pendingListens: (() => void)[] = [];
  holdListens = false;
  // Set when the fake is one window of a DesktopBus.
  bus?: DesktopBus;
  label = 'main';

  respond(cmd: string, responder: (args: Record<string, unknown>) => unknown) {
    this.responders.set(cmd, responder);
  }

  // Successive calls of `cmd` take the answers in turn; the last one stays for every later call.
  script(cmd: string, ...answers: Scripted[]) {
    const queue = [...answers];
    this.respond(cmd, () => {
      const answer = queue.length > 1 ? queue.shift()! : queue[0];
      const settle = () => {
        if (answer.error !== undefined) throw answer.error;
        return answer.value ?? null;
      };
      if (!answer.delayMs) return settle();
      return new Promise((resolve, reject) =>
        setTimeout(() => {
          try {
            resolve(settle());
          } catch (error) {
            reject(error);
          }
        }, answer.delayMs),
      );
    });
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const responder = this.responders.get(cmd);
    if (!responder) throw `Command ${cmd} not found`;
    return responder(args);
  }

  listen(event: string, handler: Handler): Promise<() => void> {
    return new Promise((resolve) => {
      const register = () => {
        const id = this.nextId++;
        this.handlers.set(id, { event, handler });
        resolve(() => {
          this.handlers.delete(id);
        });
      };
      if (this.holdListens) this.pendingListens.push(register);
      else register();
    });
  }

  // Completes the listen registrations held back by `holdListens`.
  releaseListens() {
    this.holdListens = false;
    for (const register of this.pendingListens.splice(0)) register();
  }

  // The framework's broadcast: every window, the sender's own included.
  async emit(event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ event, payload });
    if (this.bus) this.bus.broadcast(event, payload);
    else this.deliver(event, payload);
  }

  async emit_to(target: string, event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ target, event, payload });
    this.bus?.windows.get(target)?.deliver(event, payload);
  }

  // An event of the native side, with the contract's payload; on a bus it reaches every window.
  fire<K extends NativeEventName>(event: K, payload: NativeEvents[K]) {
    if (this.bus) this.bus.broadcast(event, payload);
    else this.deliver(event, payload);
  }

  // A page event as another window would send it.
  firePage<K extends PageEventName>(event: K, payload: PageEvents[K]) {
    this.deliver(event, payload);
  }

  // An event from the native side.
  deliver(event: string, payload: unknown) {
    for (const { event: name, handler } of [...this.handlers.values()]) {
      if (name === event) handler(Object.freeze({ event, payload }));
    }
  }

  listenerCount(event: string): number {
    return [...this.handlers.values()].filter((entry) => entry.event === event).length;
  }
}

// The native `local_settings` table: `db_get_setting` answers the stored text or null, and
// `db_set_setting` stores one. Each answer arrives after `latencyMs`, as over the real channel, so
// overlapping reads and writes interleave the way they can in the webview.
export function serveLocalSettings(fake: FakeDesktop, rows: Map<string, string> = new Map(), latencyMs = 1) {
  const later = <T>(value: () => T) => new Promise<T>((resolve) => setTimeout(() => resolve(value()), latencyMs));
  fake.respond('db_get_setting', (args) => later(() => rows.get(String(args.key)) ?? null));
  fake.respond('db_set_setting', (args) => later(() => void rows.set(String(args.key), String(args.value))));
  return rows;
}

// In a DOM test environment the fake joins the existing window; elsewhere it is the window.
export function installFakeDesktop(): FakeDesktop {
  const fake = new FakeDesktop();
  const scope = globalThis as { window?: { __VOXLANE__?: unknown } };
  if (typeof document !== 'undefined' && scope.window) scope.window.__VOXLANE__ = fake;
  else scope.window = { __VOXLANE__: fake };
  return fake;
}

export function removeFakeDesktop() {
  const scope = globalThis as { window?: { __VOXLANE__?: unknown } };
  if (typeof document !== 'undefined' && scope.window) delete scope.window.__VOXLANE__;
  else delete scope.window;
}

// The store plug-in's files (".auth.dat" and the like): path -> key -> value, in memory. `failing`
// names the commands that reject (for example "plugin:store|save"), as a full disk would.
export function serveStores(fake: FakeDesktop, files: Map<string, Map<string, unknown>> = new Map()) {
  const failing = new Set<string>();
  const file = (args: Record<string, unknown>) => {
    const path = String(args.path);
    if (!files.has(path)) files.set(path, new Map());
    return files.get(path)!;
  };
  const command = (name: string, run: (args: Record<string, unknown>) => unknown) =>
    fake.respond(`plugin:store|${name}`, async (args) => {
      if (failing.has(`plugin:store|${name}`)) throw `Failed to ${name} store: disk full`;
      return run(args);
    });
  command('load', (args) => void file(args));
  command('get', (args) => file(args).get(String(args.key)) ?? null);
  command('set', (args) => void file(args).set(String(args.key), structuredClone(args.value)));
  command('delete', (args) => file(args).delete(String(args.key)));
  command('save', () => undefined);
  return { files, failing };
}

// The two windows of the program, each with its own fake: an emit from either reaches both, as the
// framework's broadcast does.
export class DesktopBus {
  readonly windows = new Map<string, FakeDesktop>();

  constructor(labels: string[] = ['main', 'overlay']) {
    for (const label of labels) {
      const fake = new FakeDesktop();
      fake.label = label;
      fake.bus = this;
      this.windows.set(label, fake);
    }
  }

  window(label: string): FakeDesktop {
    const fake = this.windows.get(label);
    if (!fake) throw new Error(`no window ${label}`);
    return fake;
  }

  broadcast(event: string, payload: unknown) {
    for (const fake of this.windows.values()) fake.deliver(event, payload);
  }

  fire<K extends NativeEventName>(event: K, payload: NativeEvents[K]) {
    this.broadcast(event, payload);
  }
}

// The native local database behind the fake's db_ commands, in memory (see e2e/fakeDatabase.js).
export function serveDatabase(fake: FakeDesktop, seed: FakeDatabaseSeed = {}): FakeDatabase {
  const db = createFakeDatabase(seed);
  for (const [name, run] of Object.entries(db.commands)) fake.respond(name, async (args) => run(args));
  return db;
}
