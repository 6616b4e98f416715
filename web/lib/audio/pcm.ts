// The two forms audio takes in the web interface: the native side's PCM bytes (signed 16-bit
// little-endian, mono, no header) and float samples from -1 to 1 kept in memory; and the WAV file
// the storage client uploads.
//
// The scaling is asymmetric on purpose (negative by 32768, the rest by 32767) and the way back
// truncates, so that -1 and 1 map exactly onto the ends of the 16-bit range. A round trip therefore
// lowers about half of the positive samples by one; stored recordings rely on these exact values.

// One float sample per two bytes. Reads through a DataView: an Int16Array over an odd-length buffer
// would throw, and the odd last byte is simply not a sample.
export function pcm16ToFloat32(pcm: ArrayBuffer): Float32Array {
  const count = pcm.byteLength >> 1;
  const view = new DataView(pcm, 0, count * 2);
  const samples = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    const v = view.getInt16(i * 2, true);
    samples[i] = v < 0 ? v / 32768 : v / 32767;
  }
  return samples;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// Writes the samples as 16-bit little-endian PCM into `buffer` from the (even) byte `offset`.
function writeSamples(buffer: ArrayBuffer, offset: number, samples: ArrayLike<number>) {
  if (LITTLE_ENDIAN) {
    // A typed-array store truncates toward zero and turns not-a-number into 0, as required; NaN
    // also passes both clamps untouched, since it compares false with everything.
    const out = new Int16Array(buffer, offset, samples.length);
    for (let i = 0; i < samples.length; i++) {
      const s = samples[i];
      out[i] = s > 1 ? 32767 : s < -1 ? -32768 : s < 0 ? s * 32768 : s * 32767;
    }
    return;
  }
  const view = new DataView(buffer);
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i];
    const clamped = Number.isNaN(s) ? 0 : s < -1 ? -1 : s > 1 ? 1 : s;
    view.setInt16(offset + i * 2, Math.trunc(clamped < 0 ? clamped * 32768 : clamped * 32767), true);
  }
}

export function float32ToPcm16(samples: ArrayLike<number>): ArrayBuffer {
  const buffer = new ArrayBuffer(samples.length * 2);
  writeSamples(buffer, 0, samples);
  return buffer;
}

const WAV_HEADER_BYTES = 44;

function writeTag(view: DataView, offset: number, tag: string) {
  for (let i = 0; i < tag.length; i++) view.setUint8(offset + i, tag.charCodeAt(i));
}

// The 44-byte header of a mono 16-bit PCM WAV file holding `dataBytes` bytes of samples.
function writeWavHeader(view: DataView, dataBytes: number, sampleRate: number) {
  writeTag(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  writeTag(view, 8, 'WAVE');
  writeTag(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeTag(view, 36, 'data');
  view.setUint32(40, dataBytes, true);
}

// A mono 16-bit PCM WAV file ("audio/wav") of the samples at `sampleRate`.
export function encodeWav(samples: ArrayLike<number>, sampleRate: number): File {
  const dataBytes = samples.length * 2;
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES + dataBytes);
  writeWavHeader(new DataView(buffer), dataBytes, sampleRate);
  writeSamples(buffer, WAV_HEADER_BYTES, samples);
  return new File([buffer], 'recording.wav', { type: 'audio/wav' });
}

// PCM bytes as they are, behind the 44-byte header: no round trip through floats, so a stored
// recording downloads bit for bit.
export function pcmToWav(pcm: Uint8Array, sampleRate = 16000): Uint8Array<ArrayBuffer> {
  const wav = new Uint8Array(WAV_HEADER_BYTES + pcm.length);
  writeWavHeader(new DataView(wav.buffer), pcm.length, sampleRate);
  wav.set(pcm, WAV_HEADER_BYTES);
  return wav;
}

function readTag(bytes: Uint8Array, offset: number): string {
  return String.fromCharCode(...bytes.subarray(offset, offset + 4));
}

// The PCM of a WAV file when it is 16 kHz mono 16-bit PCM, found by its chunks ("fmt ", "data") rather
// than by a fixed offset; null for anything else.
export function wavToPcm(wav: Uint8Array): Uint8Array | null {
  if (wav.length < 12 || readTag(wav, 0) !== 'RIFF' || readTag(wav, 8) !== 'WAVE') return null;
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  let format: { tag: number; channels: number; rate: number; bits: number } | null = null;
  for (let at = 12; at + 8 <= wav.length; ) {
    const id = readTag(wav, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ' && size >= 16 && body + 16 <= wav.length) {
      format = {
        tag: view.getUint16(body, true),
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === 'data') {
      if (!format || format.tag !== 1 || format.channels !== 1 || format.rate !== 16000 || format.bits !== 16) return null;
      return wav.slice(body, Math.min(body + size, wav.length));
    }
    // Chunks are padded to an even length.
    at = body + size + (size & 1);
  }
  return null;
}
