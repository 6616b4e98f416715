// A stand-in for the desktop's default browser and mail program, inside the private desktop of
// scripts/test-env: a desktop entry that appends every address it is handed to a file, made the
// handler of http, https, mailto and tel links. `remove()` gives later suites the usual (absent)
// browser again.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// dataHome: the XDG_DATA_HOME the program runs with (its desktop entries are looked up there).
export function installLinkRecorder({ dataHome = process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local/share') } = {}) {
  if (!process.env.VOXLANE_TEST_ENV_DIR) throw new Error('the link recorder replaces the default browser: run inside scripts/test-env');
  const configHome = process.env.XDG_CONFIG_HOME || path.join(os.homedir(), '.config');
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-links-')), 'opened');
  const schemes = ['http', 'https', 'mailto', 'tel'];
  const entry = path.join(dataHome, 'applications', 'e2e-recorder.desktop');
  const defaults = path.join(configHome, 'mimeapps.list');
  fs.mkdirSync(path.dirname(entry), { recursive: true });
  fs.mkdirSync(configHome, { recursive: true });
  fs.writeFileSync(
    entry,
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'echo "$1" >> ${file}' sh %u\n` +
      `MimeType=${schemes.map((k) => `x-scheme-handler/${k};`).join('')}\n`,
  );
  fs.writeFileSync(defaults, '[Default Applications]\n' + schemes.map((k) => `x-scheme-handler/${k}=e2e-recorder.desktop\n`).join(''));
  const opened = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '').split('\n').filter(Boolean);
  return {
    file,
    opened,
    // Resolves with the addresses once `count` have arrived.
    async waitFor(count, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      while (opened().length < count) {
        if (Date.now() > end) throw new Error(`links did not reach the handler: ${JSON.stringify(opened())}`);
        await new Promise((r) => setTimeout(r, 100));
      }
      return opened();
    },
    remove() {
      for (const f of [entry, defaults]) fs.rmSync(f, { force: true });
    },
  };
}
