// Starting the local service: scripts/run (through ../launch.mjs) and the tests start it the same way,
// as `scripts/local-service --data DIR` in a process of its own that ends when its starter does.
import { spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

// The port a build for the local service names; VOXLANE_LOCAL_PORT moves it (scripts/run builds
// for whichever it is).
export const LOCAL_PORT = 47480;

const entry = new URL('../../scripts/local-service', import.meta.url).pathname;

export function localPort(env = process.env) {
  return env.VOXLANE_LOCAL_PORT ? Number(env.VOXLANE_LOCAL_PORT) : LOCAL_PORT;
}

// Where the local service keeps its state: $XDG_DATA_HOME/Voxlane/local-service.
export function defaultLocalDir(env = process.env) {
  const dataHome = env.XDG_DATA_HOME || path.join(env.HOME || os.homedir(), '.local', 'share');
  return path.join(dataHome, 'Voxlane', 'local-service');
}

// What the program is started with beside the service. A build for the local service names it in the
// pages and their policy, but the native client's built-in address is the public service's whatever
// the build names, so it is told through VOXLANE_API_URL.
export function programEnvironment(service) {
  return { VOXLANE_API_URL: service.url };
}

// Starts the service and resolves once it listens: { url, dir, process, exited (a promise of the
// exit code or signal), stop() }. onLine(line) gets every later line of its standard output (the
// mailed codes); its standard error goes to `stderr` (inherited by default, or 'pipe' with the text
// in stderrText()).
export async function startLocalService({ dir = defaultLocalDir(), port = localPort(), onLine = () => {}, stderr = 'inherit', env = {}, timeoutMs = 20000 } = {}) {
  const child = spawn(entry, ['--data', dir, '--port', String(port), '--stdin-lifeline'], {
    stdio: ['pipe', 'pipe', stderr],
    env: { ...process.env, ...env },
  });
  let stderrText = '';
  child.stderr?.on('data', (d) => (stderrText += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const lines = readline.createInterface({ input: child.stdout });
  let url;
  const listening = new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      if (url) return onLine(line);
      url = line.trim();
      resolve(url);
    });
    exited.then((code) => reject(new Error(`the local service exited (${code}) before it listened${stderrText ? `: ${stderrText}` : ''}`)));
  });
  let timer;
  const bound = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the local service did not listen within ${timeoutMs} ms`)), timeoutMs);
  });
  try {
    await Promise.race([listening, bound]);
  } catch (err) {
    child.kill('SIGTERM');
    throw err;
  } finally {
    clearTimeout(timer);
  }
  return {
    url,
    dir,
    process: child,
    exited,
    stderrText: () => stderrText,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}
