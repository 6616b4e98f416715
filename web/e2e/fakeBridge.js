// The desktop bridge as the page tests' browser sees it: installed as an init script
// (page.addInitScript(installFakeBridge, config)) so it is in place before any page script runs, as
// the framework's injected script is. It behaves as the test FakeDesktop does:
//   - records every command call in window.__fakeBridge.calls and every emit in .emitted;
//   - answers from config.responses, a table of command -> { value } or { error } (an error text the
//     call rejects with), each with an optional delayMs, or a list of those that successive calls
//     take in turn (the last one stays); window.__fakeBridge.script(cmd, answer) changes one later;
//     an answer with held: true waits until window.__fakeBridge.release(cmd) lets the command's held
//     calls answer (so that a test sees the state while a call is on its way, however slow the machine);
//     unknown commands reject "Command X not found";
//   - delivers an emit to every page of the browser context, the sender's own included (the two
//     windows, index.html and overlay.html, opened in one context), and
//     window.__fakeBridge.fire(event, payload) raises an event as the native side would, in every
//     window; .fireHere(event, payload) in this page only;
//   - keeps the native key-value stores, seeded from config: config.settings for db_get_setting /
//     db_set_setting / db_delete_setting (text values) and config.stores for the plugin:store
//     commands ({ file: { key: value } }). They live in session storage, so they survive a reload as
//     the real stores do, and window.__fakeBridge.settings() / .stores() read them;
//   - with the database model injected before it (window.__createFakeDatabase, see run.mjs), answers
//     every db_ command from memory, seeded by config.database ({ transcriptions, notes, audio } by
//     id); window.__fakeBridge.database() reads it.
// The page's label is "overlay" for overlay.html, else config.label or "main".
export function installFakeBridge(config = {}) {
  const STATE_KEY = '__fakeBridgeState';
  const saved = sessionStorage.getItem(STATE_KEY);
  const seed = config.database ?? {};
  const state = saved
    ? JSON.parse(saved)
    : {
        settings: { ...(config.settings ?? {}) },
        stores: structuredClone(config.stores ?? {}),
        transcriptions: { ...(seed.transcriptions ?? {}) },
        notes: { ...(seed.notes ?? {}) },
        audio: { ...(seed.audio ?? {}) },
      };
  const persist = () => sessionStorage.setItem(STATE_KEY, JSON.stringify(state));
  persist();

  const defaults = {
    'plugin:app|version': { value: '2.24.3' },
    // No update and no installer volume, as on a machine that is up to date.
    'plugin:updater|check': { value: null },
    check_dmg_mounted: { value: null },
    set_tutorial_mode: { value: null },
    set_style_override: { value: null },
    get_style_override: { value: null },
  };
  const responses = { ...defaults, ...(config.responses ?? {}) };
  const answerFor = (cmd) => {
    const answer = responses[cmd];
    if (!Array.isArray(answer)) return answer;
    return answer.length > 1 ? answer.shift() : answer[0];
  };
  const db = window.__createFakeDatabase?.({
    settings: state.settings,
    transcriptions: state.transcriptions,
    notes: state.notes,
    audio: state.audio,
  });
  const persistDatabase = () => {
    state.settings = Object.fromEntries(db.settings);
    state.transcriptions = Object.fromEntries(db.transcriptions);
    state.notes = Object.fromEntries(db.notes);
    state.audio = Object.fromEntries(db.audio);
    persist();
  };
  const calls = [];
  const emitted = [];
  const listeners = new Map();
  let nextId = 1;

  const builtIn = {
    // The native feedback-sound player: the five names play, any other is refused as natively.
    audio_feedback_play: ({ sound }) => {
      if (!['start', 'stop', 'error', 'success', 'notification'].includes(sound)) throw `Unknown sound type: ${sound}`;
      return null;
    },
    db_get_setting: ({ key }) => (key in state.settings ? state.settings[key] : null),
    db_set_setting: ({ key, value }) => {
      state.settings[key] = value;
      persist();
      return null;
    },
    db_delete_setting: ({ key }) => {
      delete state.settings[key];
      db?.settings.delete(key);
      persist();
      return null;
    },
    'plugin:store|load': ({ path }) => {
      state.stores[path] ??= {};
      persist();
      return null;
    },
    'plugin:store|get': ({ path, key }) => state.stores[path]?.[key] ?? null,
    'plugin:store|set': ({ path, key, value }) => {
      (state.stores[path] ??= {})[key] = value;
      persist();
      return null;
    },
    'plugin:store|delete': ({ path, key }) => {
      delete state.stores[path]?.[key];
      persist();
      return null;
    },
    'plugin:store|save': () => null,
  };

  const held = [];
  const later = (delayMs, work) =>
    new Promise((resolve, reject) => {
      setTimeout(() => {
        try {
          resolve(work());
        } catch (error) {
          reject(error);
        }
      }, delayMs ?? 0);
    });

  const deliver = (event, payload) => {
    for (const { event: name, handler } of [...listeners.values()]) {
      if (name === event) handler(Object.freeze({ event, payload }));
    }
  };
  const label = location.pathname.startsWith('/overlay') ? 'overlay' : (config.label ?? 'main');
  // Every page of the browser context is one window of the program.
  const channel = new BroadcastChannel('voxlane-fake-bridge');
  channel.onmessage = ({ data }) => {
    if (!data.target || data.target === label) deliver(data.event, data.payload);
  };
  const broadcast = (event, payload, target) => {
    if (!target || target === label) deliver(event, payload);
    channel.postMessage({ event, payload, target });
  };

  const api = {
    label,
    invoke(cmd, args = {}) {
      calls.push({ cmd, args: structuredClone(args) });
      const answer = answerFor(cmd);
      if (answer) {
        const settle = () => {
          if ('error' in answer) throw answer.error;
          return answer.value ?? null;
        };
        if (answer.held) return new Promise((resolve) => held.push({ cmd, answer: () => resolve(later(0, settle)) }));
        return later(answer.delayMs, settle);
      }
      if (builtIn[cmd] && !(db && cmd in db.commands)) return later(0, () => builtIn[cmd](args));
      if (db && cmd in db.commands)
        return later(0, () => {
          try {
            return db.commands[cmd](args);
          } finally {
            persistDatabase();
          }
        });
      return Promise.reject(`Command ${cmd} not found`);
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return Promise.resolve(() => {
        listeners.delete(id);
      });
    },
    unlisten(event, handler) {
      for (const [id, entry] of listeners) if (entry.event === event && entry.handler === handler) listeners.delete(id);
      return Promise.resolve();
    },
    emit(event, payload) {
      emitted.push({ event, payload });
      broadcast(event, payload);
      return Promise.resolve();
    },
    emit_to(target, event, payload) {
      emitted.push({ target, event, payload });
      broadcast(event, payload, target);
      return Promise.resolve();
    },
  };

  Object.defineProperty(window, '__VOXLANE__', { value: Object.freeze(api), configurable: false, writable: false });
  window.__fakeBridge = {
    calls,
    emitted,
    fire: (event, payload) => broadcast(event, payload),
    fireHere: deliver,
    script: (cmd, answer) => {
      responses[cmd] = answer;
    },
    // Answers the command's held calls; the number answered.
    release: (cmd) => {
      const due = held.filter((entry) => entry.cmd === cmd);
      for (const entry of due) held.splice(held.indexOf(entry), 1);
      for (const entry of due) entry.answer();
      return due.length;
    },
    database: () => structuredClone({ transcriptions: state.transcriptions, notes: state.notes, audio: state.audio }),
    settings: () => ({ ...state.settings }),
    stores: () => structuredClone(state.stores),
    listenerCount: (event) => [...listeners.values()].filter((entry) => entry.event === event).length,
  };
}
