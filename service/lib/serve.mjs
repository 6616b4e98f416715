// The running part of a server's command line: listen, print the base URL as the first line (and
// write it to the URL file, whole or not at all), then serve until SIGTERM or SIGINT, or until
// standard input ends with the lifeline.
import fs from 'node:fs';
import path from 'node:path';

export async function serve(server, { port, urlFile, stdinLifeline, fail, inUse = '' }) {
  const url = await server.start().catch((err) =>
    fail(err.code === 'EADDRINUSE' ? `cannot listen: port ${port} is in use${inUse}` : `cannot listen: ${err.message}`));
  process.stdout.write(`${url}\n`);
  if (urlFile) {
    const tmp = `${urlFile}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, `${url}\n`);
    fs.renameSync(tmp, path.resolve(urlFile));
  }
  const stop = async () => {
    await server.stop();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (stdinLifeline) {
    process.stdin.on('end', stop);
    process.stdin.resume();
  }
  return url;
}
