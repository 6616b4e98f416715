// What the test desktop's null sink plays: parec on its monitor, mono 16-bit at 48 kHz, into a file
// under `dir` read back as samples.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function monitorSink(dir, name) {
  const file = path.join(dir, `${name}.raw`);
  const child = spawn('sh', ['-c', `exec parec -d voxlane_null.monitor --format=s16le --rate=48000 --channels=1 --raw --latency-msec=20 > '${file}'`]);
  const samples = () => {
    const bytes = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
  };
  return {
    recordedSeconds: () => samples().length / 48000,
    // Samples louder than quiet noise, from sample `from` on.
    loudSamples: (from = 0) => samples().subarray(from).filter((v) => Math.abs(v) > 300).length,
    length: () => samples().length,
    stop: () => child.kill('SIGTERM'),
  };
}
