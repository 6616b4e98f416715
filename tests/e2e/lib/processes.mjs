import fs from 'node:fs';

// Plain waits and process look-ups for the tests of the real program that read its log and its
// processes rather than its pages.

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Until `condition()` gives a true value, which it resolves with; fails naming `what` after the bound.
export async function eventually(condition, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = await condition();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The running processes of the executable `file`: { pid, args } each.
export function processesOf(file) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readlinkSync(`/proc/${name}/exe`) === file) {
        found.push({ pid: Number(name), args: fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0') });
      }
    } catch {
      // not ours to read, or gone
    }
  }
  return found;
}
