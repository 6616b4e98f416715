#!/usr/bin/env node
// Runs the program against the local service, as scripts/run does:
//
//   node service/launch.mjs [--dir DIR] [--port N] PROGRAM [ARGUMENTS...]
//   node service/launch.mjs --print-port
//
// Starts the service (state in DIR, default $XDG_DATA_HOME/Voxlane/local-service; port N, default
// VOXLANE_LOCAL_PORT or 47480), then the program. When the program ends the service stops; when the
// service ends the program is told to quit.
import { spawn } from 'node:child_process';
import { parseArgs } from 'node:util';

import { defaultLocalDir, localPort, programEnvironment, startLocalService } from './lib/start.mjs';

function fail(message) {
  process.stderr.write(`launch: ${message}\n`);
  process.exit(2);
}

let parsed;
try {
  parsed = parseArgs({
    allowPositionals: true,
    options: { dir: { type: 'string' }, port: { type: 'string' }, 'print-port': { type: 'boolean', default: false } },
  });
} catch (err) {
  fail(`${err.message}\nusage: launch.mjs [--dir DIR] [--port N] PROGRAM [ARGUMENTS...]`);
}
const { values, positionals } = parsed;
const port = values.port ? Number(values.port) : localPort();
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad port ${values.port ?? process.env.VOXLANE_LOCAL_PORT}`);
if (values['print-port']) {
  process.stdout.write(`${port}\n`);
  process.exit(0);
}
const [program, ...programArgs] = positionals;
if (!program) fail('no program given');

const dir = values.dir ?? defaultLocalDir();
let service;
try {
  service = await startLocalService({ dir, port, onLine: (line) => process.stdout.write(`${line}\n`) });
} catch (err) {
  fail(err.message);
}
process.stdout.write(`Voxlane's local service (${service.url}) keeps its data in ${dir}; the codes it mails appear in this terminal.\n`);

const child = spawn(program, programArgs, { stdio: 'inherit', env: { ...process.env, ...programEnvironment(service) } });
let ending = false;
child.on('error', async (err) => {
  process.stderr.write(`launch: cannot start ${program}: ${err.message}\n`);
  await service.stop();
  process.exit(1);
});
child.on('exit', async (code, signal) => {
  ending = true;
  await service.stop();
  process.exit(code ?? (signal ? 128 : 1));
});
service.exited.then((code) => {
  if (ending) return;
  process.stderr.write(`launch: the local service stopped (${code}); closing Voxlane\n`);
  child.kill('SIGTERM');
});
// Ctrl+C reaches every process of the terminal's group; the program's exit then ends the rest.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
  process.on(signal, () => {
    ending = true;
    child.kill('SIGTERM');
  });
