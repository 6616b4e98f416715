// A read-only tap of the raw WebSocket frame headers the client sends. `ws` reassembles fragments
// and answers close frames itself, so only the bytes on the socket show whether a message came in
// pieces or whether the client sent a close frame. The tap never consumes or alters data: it listens
// to the same 'data' events as `ws`.

export const OPCODES = { 0: 'continuation', 1: 'text', 2: 'binary', 8: 'close', 9: 'ping', 10: 'pong' };

export class FrameHeaderParser {
  // onFrame({ opcode, name, fin, masked, length }) runs once per frame header, in order.
  constructor(onFrame) {
    this.onFrame = onFrame;
    this.pending = Buffer.alloc(0); // an incomplete header
    this.skip = 0; // payload bytes of the current frame still to pass by
  }

  push(chunk) {
    let offset = 0;
    while (offset < chunk.length) {
      if (this.skip > 0) {
        const n = Math.min(this.skip, chunk.length - offset);
        this.skip -= n;
        offset += n;
        continue;
      }
      this.pending = Buffer.concat([this.pending, chunk.subarray(offset)]);
      offset = chunk.length;
      const used = this.#header();
      if (used === 0) return;
      const rest = this.pending.subarray(used);
      this.pending = Buffer.alloc(0);
      // The rest holds payload bytes and maybe further frames: run it through again.
      if (rest.length > 0) this.push(Buffer.from(rest));
      return;
    }
  }

  // Parses one header from `pending`; returns the bytes it took, or 0 when more are needed.
  #header() {
    const b = this.pending;
    if (b.length < 2) return 0;
    const fin = (b[0] & 0x80) !== 0;
    const opcode = b[0] & 0x0f;
    const masked = (b[1] & 0x80) !== 0;
    let length = b[1] & 0x7f;
    let size = 2;
    if (length === 126) {
      if (b.length < 4) return 0;
      length = b.readUInt16BE(2);
      size = 4;
    } else if (length === 127) {
      if (b.length < 10) return 0;
      length = Number(b.readBigUInt64BE(2));
      size = 10;
    }
    if (masked) size += 4;
    if (b.length < size) return 0;
    this.skip = length;
    this.onFrame({ opcode, name: OPCODES[opcode] ?? `reserved-${opcode}`, fin, masked, length });
    return size;
  }
}
