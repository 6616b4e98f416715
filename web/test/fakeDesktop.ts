// A stand-in for the script the framework injects, recording calls and delivering events the way the
// native side does: to every listener of the name, asynchronously registered.
import type { InjectedApi, InjectedEvent } from '../lib/bridge';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Handler = (event: InjectedEvent) => void;

export class FakeDesktop implements InjectedApi {
  calls: Call[] = [];
  emitted: { target?: string; event: string; payload: unknown }[] = [];
  private handlers = new Map<number, { event: string; handler: Handler }>();
  private nextId = 1;
  private responders = new Map<string, (args: Record<string, unknown>) => unknown>();
  private pendingListens: (() => void)[] = [];
  holdListens = false;

  respond(cmd: string, responder: (args: Record<string, unknown>) => unknown) {
    this.responders.set(cmd, responder);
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

  async emit(event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ event, payload });
    this.deliver(event, payload);
  }

  async emit_to(target: string, event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ target, event, payload });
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
