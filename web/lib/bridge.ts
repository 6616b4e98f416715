// The pages' only way to the native side and the desktop framework. Everything here goes through the
// script the framework injects into every page of our windows; nothing else in the web interface
// touches that global.

export type UnlistenFn = () => void;
export type EventHandler<T = unknown> = (payload: T) => void;

// What a listener of the injected script receives.
export interface InjectedEvent {
  event: string;
  payload: unknown;
}

// The surface of the injected script.
export interface InjectedApi {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: InjectedEvent) => void): Promise<() => unknown>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emit_to(label: string, event: string, payload?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __VOXLANE__?: InjectedApi;
  }
}

function api(): InjectedApi {
  const injected = typeof window === 'undefined' ? undefined : window.__VOXLANE__;
  if (!injected) {
    throw new Error('Desktop bridge unavailable: the page is not running inside the Voxlane window');
  }
  return injected;
}

// Command call. Rejects with the command's error text.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await api().invoke(cmd, args)) as T;
}

// Event listen. The handler receives the payload of every event of that name, from the native side or
// from any window. The returned function removes the listener.
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const remove = await api().listen(event, (message) => handler(message.payload as T));
  return () => {
    void Promise.resolve()
      .then(() => remove())
      .catch((error: unknown) => console.warn(`[Bridge] Failed to remove listener for ${event}:`, error));
  };
}

// Listen for as long as the caller lives. Registration completes later; when the caller goes away
// first (a component unmounting during the await), the listener is removed as soon as it is in place.
export function subscribe<T = unknown>(event: string, handler: EventHandler<T>): UnlistenFn {
  let disposed = false;
  let remove: UnlistenFn | undefined;
  listen<T>(event, (payload) => {
    if (!disposed) handler(payload);
  })
    .then((unlisten) => {
      if (disposed) unlisten();
      else remove = unlisten;
    })
    .catch((error: unknown) => console.error(`[Bridge] Failed to listen for ${event}:`, error));
  return () => {
    if (disposed) return;
    disposed = true;
    remove?.();
  };
}

// Event emit: delivered to every window and to the native side.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await api().emit(event, payload);
}

// Event emit to one window, by label.
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await api().emit_to(label, event, payload);
}

// The framework's event for the current window gaining the focus.
export const WINDOW_FOCUS_EVENT = 'window:focus';

export function onWindowFocus(handler: () => void): Promise<UnlistenFn> {
  return listen(WINDOW_FOCUS_EVENT, () => handler());
}

// Key-value store file (".auth.dat" and the like), held by the native side.
export class Store {
  constructor(readonly path: string) {}

  // The value under the key, or undefined when there is none.
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const value = await invoke<T | null>('plugin:store|get', { path: this.path, key });
    return value === null ? undefined : value;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { path: this.path, key, value });
  }

  async delete(key: string): Promise<void> {
    await invoke('plugin:store|delete', { path: this.path, key });
  }

  async save(): Promise<void> {
    await invoke('plugin:store|save', { path: this.path });
  }
}

export async function loadStore(path: string): Promise<Store> {
  await invoke('plugin:store|load', { path });
  return new Store(path);
}

// Update check and install.
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface CheckOptions {
  headers?: Record<string, string> | [string, string][];
}

interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
}

let nextChannel = 0;

export class Update {
  readonly version: string;
  readonly currentVersion?: string;
  readonly date?: string;
  readonly body?: string;
  private readonly rid: number;

  constructor(meta: UpdateMetadata) {
    this.rid = meta.rid;
    this.version = meta.version;
    this.currentVersion = meta.currentVersion;
    this.date = meta.date;
    this.body = meta.body;
  }

  // Completes when the update is installed. Progress arrives as "Started", "Progress" per chunk,
  // then "Finished".
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = `updater:progress-${Date.now()}-${nextChannel++}`;
    const unlisten = await listen<DownloadEvent>(channel, (event) => onEvent?.(event));
    try {
      await invoke('plugin:updater|download_and_install', { rid: this.rid, channel });
    } finally {
      unlisten();
    }
  }
}

// None when the feed offers nothing newer.
export async function check(options: CheckOptions = {}): Promise<Update | null> {
  const headers = Array.isArray(options.headers) ? options.headers : Object.entries(options.headers ?? {});
  const meta = await invoke<UpdateMetadata | null>('plugin:updater|check', { headers });
  return meta ? new Update(meta) : null;
}

// Restarts the application; nothing after it runs.
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}

// Opens an address in the system's default browser.
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:shell|open', { path: url });
}

// The package version, for example "2.24.3".
export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export const autostart = {
  isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled'),
  enable: () => invoke<void>('plugin:autostart|enable'),
  disable: () => invoke<void>('plugin:autostart|disable'),
};

export async function writeText(text: string): Promise<void> {
  await invoke('plugin:clipboard-manager|write_text', { text });
}

// Elements carrying this attribute move the window when dragged with the primary button; the
// injected script does the dragging.
export const DRAG_REGION_ATTRIBUTE = 'data-voxlane-drag-region';

// The address under which the webview may load a local file: the framework's asset scheme, with the
// whole path encoded into one segment. The framework serves only the favicon cache there. Throws for a
// path that cannot be encoded (a lone surrogate).
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
