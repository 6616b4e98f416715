// Real recognition: one recogniser (recognizer/) for the whole process, its model loaded when the
// server starts so that the first recording does not wait for it.
import { Recognizer } from './recognizer/recognizer.mjs';

export { recognitionMissing } from './recognizer/recognizer.mjs';

let recognizer = null;

export function startRecognition() {
  if (recognizer) return;
  recognizer = new Recognizer();
  // A decoder that cannot start is started again for each recording, which then fails with why.
  recognizer.start().catch((err) => process.stderr.write(`recognition: ${err.message}\n`));
}

// The words heard in 16-bit mono PCM at `rate`.
export function recognize(pcm, rate) {
  startRecognition();
  return recognizer.recognize(pcm, rate);
}

export function pcmToWav(pcm, rate) {
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(pcm.length + 36, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([h, pcm]);
}
