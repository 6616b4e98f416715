// Test certificates for a Node test: runs make-test-certs into `dir` and returns the file paths.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const script = new URL('../make-test-certs', import.meta.url).pathname;

export function makeTestCerts(dir) {
  execFileSync(script, [dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  const f = (name) => path.join(dir, name);
  return {
    ca: f('ca.pem'),
    localhost: f('localhost.pem'),
    otherHost: f('other-host.pem'),
    untrustedCa: f('untrusted-ca.pem'),
    untrusted: f('untrusted.pem'),
  };
}
