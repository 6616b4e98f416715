// The stand-in's log: one JSON object per frame, request, part or violation, kept in memory for the
// control API and appended to a file as JSON lines when one is given.
import fs from 'node:fs';

export class FrameLog {
  constructor(file) {
    this.entries = [];
    this.forgotten = new Set();
    this.file = file ?? null;
    if (this.file) fs.writeFileSync(this.file, '');
  }

  // Adds one entry; `ms` (wall clock) comes first so that every line reads the same way.
  add(entry) {
    // What a connection from before the last clear still reports (its close comes later) is not kept.
    if (entry.conn !== undefined && this.forgotten.has(entry.conn)) return { ms: Date.now(), ...entry };
    const line = { ms: Date.now(), ...entry };
    this.entries.push(line);
    if (this.file) fs.appendFileSync(this.file, JSON.stringify(line) + '\n');
    return line;
  }

  // Empties the log; the connections in `forget` (ended by the caller) log nothing more.
  clear(forget = []) {
    for (const conn of forget) this.forgotten.add(conn);
    this.entries = [];
    if (this.file) fs.writeFileSync(this.file, '');
  }

  lines() {
    return this.entries.map((e) => JSON.stringify(e) + '\n').join('');
  }
}
