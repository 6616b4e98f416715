export const registered = [];
// test(name, async ({ open }) => { ... }); open(path, { bridge, colorScheme, beforeLoad, waitUntil }) gives a
// fresh page in a browser context of its own, at that path, with the fake bridge configured by
// `bridge` (see fakeBridge.js). A test fails by name once it has run for its deadline: 120 s, or
// `timeoutMs` of its options. Pages come from a production build of the interface; a test of what only
// the development server does (its module loading, its strict mode) asks for it with `development`.
export function test(name, fn, { timeoutMs, development = false } = {}) {
  registered.push({ name, fn, timeoutMs, development });
}

// What the page tests read from the fake bridge and wait on.
export const calls = (page) => page.evaluate(() => window.__fakeBridge.calls);
export const emitted = (page, event) =>
  page.evaluate((name) => window.__fakeBridge.emitted.filter((entry) => entry.event === name).map((entry) => entry.payload), event);
export const hasDarkClass = (page) => page.evaluate(() => document.documentElement.classList.contains('dark'));
export const pathOf = (page) => new URL(page.url()).pathname;

// Waits until `condition()` gives a truthy value, with a generous bound.
export async function eventually(condition, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await condition();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// What reached the service on the web transcription socket, per connection in order of opening.
export async function framesByConnection(standin) {
  const log = await standin.log();
  const byConn = new Map();
  for (const e of log) {
    if (e.kind === 'handshake' && e.path === '/ws/transcribe') byConn.set(e.conn, []);
    if (!byConn.has(e.conn)) continue;
    if (e.kind === 'text' && e.dir === 'in') {
      const { command, ...rest } = JSON.parse(e.text);
      byConn.get(e.conn).push(command === 'config' ? `config ${Object.keys(rest).join(',')}` : command);
    }
    if (e.kind === 'binary') byConn.get(e.conn).push(`audio ${e.length}`);
    if (e.kind === 'closed') byConn.get(e.conn).push(`closed ${e.code}`);
  }
  return [...byConn.values()];
}
