#!/usr/bin/env node
// Voxlane's local service (started by scripts/local-service):
//
//   node service/server.mjs [--data DIR] [--port N] [--url-file FILE] [--stdin-lifeline]
//
// Keeps its state in DIR (default $XDG_DATA_HOME/Voxlane/local-service; folder 0700, files 0600),
// listens on 127.0.0.1 port N (default VOXLANE_LOCAL_PORT or 47480), prints its base URL
// (http://127.0.0.1:N) as the first line of standard output and then one line per mailed code.
// With --url-file it also writes the URL to FILE (complete when the file appears). Ends cleanly on
// SIGTERM or SIGINT, and when standard input closes with --stdin-lifeline.
import { parseArgs } from 'node:util';

import { serve } from './lib/serve.mjs';
import { recognitionMissing } from './lib/recognize.mjs';
import { Service } from './lib/service.mjs';
import { defaultLocalDir, localPort } from './lib/start.mjs';

const usage = 'usage: local-service [--data DIR] [--port N] [--url-file FILE] [--stdin-lifeline]';

function fail(message) {
  process.stderr.write(`local-service: ${message}\n`);
  process.exit(2);
}

let args;
try {
  args = parseArgs({
    options: {
      data: { type: 'string' },
      port: { type: 'string' },
      'url-file': { type: 'string' },
      'stdin-lifeline': { type: 'boolean', default: false },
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
if (args.data === '') fail('--data needs a folder');
const port = Number(args.port ?? localPort());
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad --port ${args.port}`);

const missing = recognitionMissing();
if (missing.length > 0)
  fail(`recognition needs pocketsphinx's Python bindings and its en-us model (Debian packages python3-pocketsphinx and pocketsphinx-en-us, installed by scripts/setup); missing: ${missing.join(', ')}`);

process.umask(0o077);

let service;
try {
  service = new Service({ port, data: { dir: args.data ?? defaultLocalDir() } });
} catch (err) {
  fail(err.message);
}
await serve(service, { port, urlFile: args['url-file'], stdinLifeline: args['stdin-lifeline'], fail, inUse: ' (another local service? VOXLANE_LOCAL_PORT moves it)' });
