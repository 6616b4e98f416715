// Speech recognition with pocketsphinx's decoder kept loaded in one Python process (decoder.py),
// which forks a child per piece of a recording. A recording is cut at its pauses and its pieces are
// decoded side by side, at most `parallel` pieces at once over all recordings, taken in turn from
// each recording that waits, so that a long recording does not hold back a short one beside it.
// A piece that fails or stalls fails its recording only; a decoder process that dies is started
// again for the next recording.
import { spawn } from 'node:child_process';
import { EventEmitter } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { splitAtPauses } from './split.mjs';

// Debian's python3-pocketsphinx is built for Debian's own Python.
export const PYTHON = '/usr/bin/python3';
const BINDINGS = '/usr/lib/python3/dist-packages/pocketsphinx';
const DECODER = new URL('./decoder.py', import.meta.url).pathname;
export const RATE = 16000;

// Chosen on espeak-ng speech, as it is made and as the program records it from the test desktop
// (bench/service/recognition_accuracy.mjs, bench/README.md): at most 10,000 active models and 5 word
// exits a frame and a phone lookahead of 5 frames, the same word error rate as pocketsphinx's
// defaults for a little less decoding. A tighter cap on the models (3,000) lost the first words of
// recordings whose high frequencies fold back into the band, as the program's 48 to 16 kHz
// interpolation makes them: "the weather is nice today" came back as "when you got to do you".
export const DECODER_SETTINGS = { '-maxhmmpf': 10000, '-maxwpf': 5, '-pl_window': 5 };

export function modelFolder() {
  return process.env.VOXLANE_STANDIN_SPHINX_MODEL ?? '/usr/share/pocketsphinx/model/en-us';
}

function modelFiles(dir) {
  return [path.join(dir, 'en-us'), path.join(dir, 'en-us.lm.bin'), path.join(dir, 'cmudict-en-us.dict')];
}

// The missing files, none when recognition can run.
export function recognitionMissing(dir = modelFolder()) {
  return [PYTHON, BINDINGS, ...modelFiles(dir)].filter((f) => !fs.existsSync(f));
}

// How long one piece may take before its decoder counts as stalled: a busy machine decodes many
// times slower than a quiet one, so the limit is only just short of the program's 30 s wait for the
// result, which then hears the failure instead of timing out.
export const defaultLimitMs = () => 27000;

// Emits 'decoding' with the process id of each child as it starts on a piece.
export class Recognizer extends EventEmitter {
  // options: { model, settings, parallel, split (see split.mjs), limitMs(seconds) }
  constructor(options = {}) {
    super();
    this.model = options.model ?? modelFolder();
    this.settings = options.settings ?? DECODER_SETTINGS;
    this.parallel = options.parallel ?? os.availableParallelism();
    this.split = options.split ?? {};
    this.limitMs = options.limitMs ?? defaultLimitMs;
    this.waiting = []; // recordings with pieces not yet sent, in arrival order
    this.sent = new Map(); // piece id -> { recording, index, timer }
    this.nextId = 1;
    this.process = null;
    this.closed = false;
  }

  // Starts the decoder process (once); resolves when its model is loaded.
  start() {
    if (this.process) return this.process.ready;
    const child = spawn(PYTHON, [DECODER, this.model, JSON.stringify(this.settings)], { stdio: ['pipe', 'pipe', 'pipe'] });
    const proc = { child, stderr: '' };
    this.process = proc;
    proc.ready = new Promise((resolve, reject) => {
      proc.loaded = resolve;
      proc.failed = reject;
    });
    // Whoever waits for the model keeps this process alive until it has loaded or failed.
    const hold = setInterval(() => {}, 1 << 30);
    const release = () => clearInterval(hold);
    proc.ready.then(release, release); // a recording that waits on it sees the failure
    let lines = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (data) => {
      lines += data;
      for (let end; (end = lines.indexOf('\n')) >= 0; lines = lines.slice(end + 1)) this.#reply(proc, lines.slice(0, end));
    });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (data) => (proc.stderr = (proc.stderr + data).slice(-2000)));
    child.stdin.on('error', () => {}); // a dead decoder is seen at its exit
    // An idle decoder keeps no process alive (a server's own sockets do); a piece being decoded
    // holds its process through its timer, the loading through `hold`.
    for (const handle of [child, child.stdin, child.stdout, child.stderr]) handle.unref();
    child.on('error', (err) => this.#ended(proc, err.message));
    child.on('exit', (code, signal) => this.#ended(proc, `the decoder process ended (${signal ?? `exit ${code}`})`));
    return proc.ready;
  }

  // The words heard in 16-bit mono PCM at 16 kHz, the pieces' words joined in order.
  async recognize(pcm, rate = RATE) {
    if (this.closed) throw new Error('the recogniser is closed');
    if (rate !== RATE) throw new Error(`recordings at ${rate} Hz cannot be recognised, only at ${RATE} Hz`);
    const pieces = splitAtPauses(pcm, this.split);
    if (pieces.length === 0) return '';
    await this.start();
    return new Promise((resolve, reject) => {
      const recording = { pieces, next: 0, texts: new Array(pieces.length), left: pieces.length, resolve, reject, failed: false };
      this.waiting.push(recording);
      this.#pump();
    });
  }

  close() {
    this.closed = true;
    for (const r of this.waiting) this.#fail(r, new Error('the recogniser is closed'));
    this.waiting = [];
    this.process?.child.kill('SIGKILL');
  }

  #pump() {
    const proc = this.process;
    while (proc && this.sent.size < this.parallel && this.waiting.length > 0) {
      const recording = this.waiting.shift();
      const index = recording.next++;
      const pcm = recording.pieces[index];
      const id = this.nextId++;
      const limit = Math.round(this.limitMs(pcm.length / 2 / RATE));
      // The decoder process kills a stalled child itself; this is for a decoder process that stalls.
      const timer = setTimeout(() => proc.child.kill('SIGKILL'), limit + 5000);
      this.sent.set(id, { recording, index, timer, proc });
      const header = Buffer.alloc(12);
      header.writeUInt32LE(id, 0);
      header.writeUInt32LE(limit, 4);
      header.writeUInt32LE(pcm.length, 8);
      proc.child.stdin.write(header);
      proc.child.stdin.write(pcm);
      // The recording goes to the back of the line for its next piece.
      if (recording.next < recording.pieces.length && !recording.failed) this.waiting.push(recording);
    }
  }

  #reply(proc, line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (message.ready) return proc.loaded();
    const piece = this.sent.get(message.id);
    if (!piece) return;
    if ('pid' in message) return this.emit('decoding', message.pid);
    this.sent.delete(message.id);
    clearTimeout(piece.timer);
    const { recording, index } = piece;
    if ('error' in message) this.#fail(recording, new Error(`pocketsphinx failed: ${message.error}`));
    else if (!recording.failed) {
      recording.texts[index] = message.text;
      if (--recording.left === 0) recording.resolve(recording.texts.filter(Boolean).join(' '));
    }
    this.#pump();
  }

  #fail(recording, err) {
    if (recording.failed) return;
    recording.failed = true;
    this.waiting = this.waiting.filter((r) => r !== recording);
    recording.reject(err);
  }

  #ended(proc, why) {
    if (proc.done) return;
    proc.done = true;
    const detail = proc.stderr.trim().split('\n').at(-1);
    const err = new Error(`pocketsphinx failed: ${why}${detail ? `: ${detail}` : ''}`);
    proc.failed(err);
    if (this.process === proc) this.process = null;
    for (const [id, piece] of this.sent) {
      if (piece.proc !== proc) continue;
      clearTimeout(piece.timer);
      this.sent.delete(id);
      this.#fail(piece.recording, err);
    }
    // Recordings still waiting get a new decoder process.
    if (this.waiting.length > 0 && !this.closed) this.start().then(() => this.#pump(), (e) => this.waiting.splice(0).forEach((r) => this.#fail(r, e)));
  }
}
