// A second start while the program runs, as the desktop makes one: the launchers open a voxlane: link
// through the installed desktop entry, or the user starts the program again. The running program
// takes the start over (its main window comes forward, the link reaches its pages) and the second
// process ends at once with 0.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from '../../e2e/lib/driver.mjs';
import { assert, assertEqual, test } from '../../e2e/lib/runner.mjs';
import { eventually, processesOf } from '../../e2e/lib/processes.mjs';

const program = process.env.VOXLANE_BIN;
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'voxlane-e2e-second-'));
const logFile = path.join(dataHome, 'Voxlane', 'logs', 'voxlane.log');
let s;

const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');

// The title of the window that has the focus, as the window manager says.
const activeTitle = () => spawnSync('xdotool', ['getactivewindow', 'getwindowname'], { encoding: 'utf8' }).stdout.trim();

// Runs a launcher to its end; a second instance that kept running would hold it until the bound.
function launch(command, args) {
  const run = spawnSync(command, args, { encoding: 'utf8', timeout: 60000 });
  return { status: run.status, signal: run.signal, output: `${run.stdout}${run.stderr}` };
}

export async function before() {
  s = await startSession({ program, env: { XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1' } });
  await s.switchTo('main');
  await s.record('deep-link://new-url');
  // The desktop entry the launchers read, in this desktop's own data folder.
  const installer = path.join(path.dirname(new URL(import.meta.url).pathname), '../../../scripts/install-desktop-entry');
  const installed = spawnSync(installer, [program], { encoding: 'utf8' });
  assertEqual(installed.status, 0, installed.stderr);
}

export async function after() {
  await s?.close();
  // A second instance that did not hand over would still run.
  for (const { pid } of processesOf(program)) process.kill(pid, 'SIGTERM');
  fs.rmSync(dataHome, { recursive: true, force: true });
}

const cases = [
  { name: 'xdg-open with a link', command: 'xdg-open', args: ['voxlane://auth/callback?code=xdg'], link: 'voxlane://auth/callback?code=xdg' },
  { name: 'gio open with a link', command: 'gio', args: ['open', 'voxlane://auth/callback?code=gio'], link: 'voxlane://auth/callback?code=gio' },
  { name: 'the program started again without a link', command: program, args: [], link: null },
];

for (const c of cases) {
  test(`${c.name}: the running program shows its main window and the second process ends with 0`, async () => {
    const [first] = processesOf(program).map((p) => p.pid);
    assert(first, 'the program is not running');
    await s.call('plugin:window|hide');
    await eventually(async () => !(await s.call('plugin:window|is_visible')), 'the main window to hide');
    const before = (await s.recorded('deep-link://new-url')).length;
    const handed = log().split('Another start handed over its command line').length;

    const run = launch(c.command, c.args);
    assertEqual({ status: run.status, signal: run.signal }, { status: 0, signal: null }, run.output);

    await eventually(() => log().split('Another start handed over its command line').length > handed, 'the hand-over in the log');
    await eventually(async () => s.call('plugin:window|is_visible'), 'the main window to show');
    await eventually(() => activeTitle() === 'Voxlane', `the main window to have the focus (active: ${activeTitle()})`);
    if (c.link) {
      const links = await s.waitForEvents('deep-link://new-url', before + 1);
      assertEqual(links.slice(before), [[c.link]]);
      assertEqual(await s.call('plugin:deep-link|get_current'), [c.link]);
    } else {
      assertEqual((await s.recorded('deep-link://new-url')).length, before);
    }
    // Only the first process is left: no second tray icon, hotkeys or database connection.
    await eventually(() => processesOf(program).length === 1, 'the second process to end');
    assertEqual(processesOf(program).map((p) => p.pid), [first]);
  });
}
