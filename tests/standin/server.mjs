#!/usr/bin/env node
// The stand-in of the transcription service, for tests. Listens on 127.0.0.1 only.
//
//   node tests/standin/server.mjs [--port N] [--url-file FILE] [--scenario FILE] [--log FILE]
//                                 [--save-dir DIR] [--tls --cert FILE.pem [--key FILE.key] [--plain-too]]
//                                 [--recognize]
//
// --tls serves https:// and wss:// with the certificate chosen (from make-test-certs; the key
// defaults to the certificate's path with .key for .pem); with --plain-too the same port also takes
// plain http:// and ws:// (the base URL printed is then the http one). --recognize answers final results with
// what pocketsphinx hears in the received recording (Debian's python3-pocketsphinx, pocketsphinx-en-us).
// Prints its base URL on the first line of standard output and, with --url-file, writes it to
// FILE (complete when the file appears). Stops on SIGTERM or SIGINT, or when standard input closes
// with --stdin-lifeline. See README.md.
//
// The local service itself (no scenarios, log or control API) is service/ (scripts/local-service).
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { serve } from '../../service/lib/serve.mjs';
import { recognitionMissing } from '../../service/lib/recognize.mjs';
import { Standin } from './lib/standin.mjs';

const usage = 'usage: server.mjs [--port N] [--url-file FILE] [--scenario FILE] [--log FILE] [--save-dir DIR]\n' +
  '                 [--tls --cert FILE.pem [--key FILE.key] [--plain-too]] [--recognize] [--stdin-lifeline]';

function fail(message) {
  process.stderr.write(`standin: ${message}\n`);
  process.exit(2);
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string' },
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
const port = Number(args.port ?? 0);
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
    fail(`--recognize needs pocketsphinx's Python bindings and its en-us model (Debian packages python3-pocketsphinx and pocketsphinx-en-us, installed by scripts/setup); missing: ${missing.join(', ')}`);
}

let standin;
try {
  standin = new Standin({ port, scenarioFile: args.scenario, logFile: args.log, saveDir: args['save-dir'], tls, plainToo: args['plain-too'],
    recognize: args.recognize });
} catch (err) {
  fail(err.message);
}
await serve(standin, { port, urlFile: args['url-file'], stdinLifeline: args['stdin-lifeline'], fail });
