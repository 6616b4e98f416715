#!/usr/bin/env node
// The stand-in of the transcription service, for tests. Listens on 127.0.0.1 only.
//
//   node tests/standin/server.mjs [--port N] [--url-file FILE] [--scenario FILE] [--log FILE]
//                                 [--save-dir DIR] [--tls --cert FILE.pem [--key FILE.key] [--plain-too]]
//                                 [--recognize]
//   node tests/standin/server.mjs --local DIR [--port N] [--url-file FILE] [--stdin-lifeline]
//
// --tls serves https:// and wss:// with the certificate chosen (from make-test-certs; the key
// defaults to the certificate's path with .key for .pem); with --plain-too the same port also takes
// plain http:// and ws:// (the base URL printed is then the http one). --recognize answers final results with
// what pocketsphinx hears in the received recording (Debian's pocketsphinx, pocketsphinx-en-us).
// Prints its base URL on the first line of standard output and, with --url-file, writes it to
// FILE (complete when the file appears). Stops on SIGTERM or SIGINT, or when standard input closes
// with --stdin-lifeline. See README.md.
//
// --local DIR is the local service, for a person rather than a test: its state is kept in DIR
// (folder 0700, files 0600) and survives restarts, each mailed code is printed as one line after the
// base URL, every recording is recognised, and there are no scenarios, log or control API. The port
// defaults to 47480 (VOXLANE_LOCAL_PORT).
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { recognitionMissing } from './lib/recognize.mjs';
import { Standin } from './lib/standin.mjs';
import { localPort } from './lib/local_service.mjs';

const usage = 'usage: server.mjs [--port N] [--url-file FILE] [--scenario FILE] [--log FILE] [--save-dir DIR]\n' +
  '                 [--tls --cert FILE.pem [--key FILE.key] [--plain-too]] [--recognize] [--stdin-lifeline]\n' +
  '       server.mjs --local DIR [--port N] [--url-file FILE] [--stdin-lifeline]';

function fail(message) {
  process.stderr.write(`standin: ${message}\n`);
  process.exit(2);
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string' },
      local: { type: 'string' },
      'url-file': { type: 'string' },
      scenario: { type: 'string' },
      log: { type: 'string' },
      'save-dir': { type: 'string' },
      'stdin-lifeline': { type: 'boolean', default: false },
      tls: { type: 'boolean', default: false },
      'plain-too': { type: 'boolean', default: false },
      recognize: { type: 'boolean', default: false },
      cert: { type: 'string' },
      key: { type: 'string' },
      help: { type: 'boolean', default: false },
    },
  }).values;
} catch (err) {
  fail(`${err.message}\n${usage}`);
}
if (args.help) {
  process.stdout.write(`${usage}\n`);
  process.exit(0);
}
if (args.local !== undefined) {
  const testOnly = ['scenario', 'log', 'save-dir', 'tls', 'plain-too', 'cert', 'key'].filter((k) => args[k] !== undefined && args[k] !== false);
  if (testOnly.length > 0) fail(`--local takes none of --${testOnly.join(', --')}`);
  if (args.local === '') fail('--local needs a folder');
  args.recognize = true;
}
const port = Number(args.port ?? (args.local !== undefined ? localPort() : 0));
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad --port ${args.port}`);

let tls;
if (args.tls) {
  if (!args.cert) fail('--tls needs --cert FILE.pem (see make-test-certs)');
  const keyFile = args.key ?? args.cert.replace(/\.pem$/, '.key');
  try {
    tls = { cert: fs.readFileSync(args.cert), key: fs.readFileSync(keyFile) };
  } catch (err) {
    fail(`cannot read the certificate or key: ${err.message}`);
  }
} else if (args.cert || args.key || args['plain-too']) {
  fail('--cert, --key and --plain-too need --tls');
}

if (args.recognize) {
  const missing = recognitionMissing();
  if (missing.length > 0)
    fail(`--recognize needs pocketsphinx_continuous and its en-us model (Debian packages pocketsphinx and pocketsphinx-en-us, installed by scripts/setup); missing: ${missing.join(', ')}`);
}

if (args.local !== undefined) process.umask(0o077);

let standin;
try {
  standin = args.local !== undefined ? new Standin({ port, local: { dir: args.local } }) : new Standin({ port, scenarioFile: args.scenario, logFile: args.log, saveDir: args['save-dir'], tls, plainToo: args['plain-too'],
    recognize: args.recognize });
} catch (err) {
  fail(err.message);
}
const url = await standin.start().catch((err) =>
  fail(err.code === 'EADDRINUSE' ? `cannot listen: port ${port} is in use (another local service? VOXLANE_LOCAL_PORT moves it)` : `cannot listen: ${err.message}`));
process.stdout.write(`${url}\n`);
if (args['url-file']) {
  // Written aside and renamed, so a reader never sees half a URL.
  const tmp = `${args['url-file']}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${url}\n`);
  fs.renameSync(tmp, path.resolve(args['url-file']));
}

const stop = async () => {
  await standin.stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (args['stdin-lifeline']) {
  process.stdin.on('end', stop);
  process.stdin.resume();
}
