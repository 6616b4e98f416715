#!/usr/bin/env node
// Prints a JWT-shaped test token: node tests/standin/token.mjs [--sub ID] [--exp SECONDS | --expires-in SECONDS]
import { parseArgs } from 'node:util';

import { makeTestToken } from './lib/token.mjs';

const { values } = parseArgs({
  options: { sub: { type: 'string' }, exp: { type: 'string' }, 'expires-in': { type: 'string' } },
});
process.stdout.write(makeTestToken({
  sub: values.sub,
  exp: values.exp === undefined ? undefined : Number(values.exp),
  expiresIn: values['expires-in'] === undefined ? undefined : Number(values['expires-in']),
}) + '\n');
