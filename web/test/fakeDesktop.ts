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

export function installFakeDesktop(): FakeDesktop {
  const fake = new FakeDesktop();
  (globalThis as { window?: unknown }).window = { __VOXLANE__: fake };
  return fake;
}

export function removeFakeDesktop() {
  delete (globalThis as { window?: unknown }).window;
}
