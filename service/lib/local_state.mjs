// The local service's state on disk: one JSON file (state.json) with the accounts, their tokens and
// codes, and every web store, plus the bytes of uploaded files under blobs/, named by their SHA-256.
// Each save writes a new file, syncs it and renames it over the old one, so a crash leaves the old
// state or the new one, never half of either. A state file that does not read back is set aside
// under a new name (never emptied in place) and the service starts without it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const STATE_FILE = 'state.json';
const BLOBS = 'blobs';
const VERSION = 1;

const digests = new WeakMap(); // buffer -> its SHA-256, hex

// Maps, sets and buffers in JSON: { "$map": [[k, v], ...] }, { "$set": [...] }, { "$blob": sha256 }.
function encode(value, blobs) {
  if (value instanceof Map) return { $map: [...value].map(([k, v]) => [k, encode(v, blobs)]) };
  if (value instanceof Set) return { $set: [...value].map((v) => encode(v, blobs)) };
  if (Buffer.isBuffer(value)) {
    // Stored files never change in place, so each is hashed once, not on every save.
    let digest = digests.get(value);
    if (!digest) {
      digest = crypto.createHash('sha256').update(value).digest('hex');
      digests.set(value, digest);
    }
    blobs.set(digest, value);
    return { $blob: digest };
  }
  if (Array.isArray(value)) return value.map((v) => encode(v, blobs));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) if (v !== undefined) out[k] = encode(v, blobs);
    return out;
  }
  return value;
}

function decode(value, readBlob) {
  if (Array.isArray(value)) return value.map((v) => decode(v, readBlob));
  if (!value || typeof value !== 'object') return value;
  if (Array.isArray(value.$map)) return new Map(value.$map.map(([k, v]) => [k, decode(v, readBlob)]));
  if (Array.isArray(value.$set)) return new Set(value.$set.map((v) => decode(v, readBlob)));
  if (typeof value.$blob === 'string') {
    const data = readBlob(value.$blob);
    if (data) {
      digests.set(data, value.$blob);
      return data;
    }
    return Buffer.alloc(0);
  }
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = decode(v, readBlob);
  return out;
}

// Writes every byte (a short write is not an error of writeSync, so it goes on until all are
// written), syncs, and only then renames over `file`; on any failure the partial file is removed.
export function writeFileDurably(file, data) {
  const bytes = Buffer.isBuffer(data) ? data : Buffer.from(data);
  const tmp = `${file}.${process.pid}.tmp`;
  let fd = null;
  try {
    fd = fs.openSync(tmp, 'w', 0o600);
    for (let done = 0; done < bytes.length; ) {
      const written = fs.writeSync(fd, bytes, done, bytes.length - done);
      if (written <= 0) throw Object.assign(new Error(`short write to ${tmp}`), { code: 'EIO' });
      done += written;
    }
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fd = null;
    if (fs.statSync(tmp).size !== bytes.length) throw Object.assign(new Error(`${tmp} is not whole`), { code: 'EIO' });
    fs.renameSync(tmp, file);
  } catch (err) {
    if (fd !== null) fs.closeSync(fd);
    fs.rmSync(tmp, { force: true });
    throw err;
  }
}

export function syncFolder(dir) {
  const fd = fs.openSync(dir, 'r');
  try {
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

export class LocalState {
  // report(line): where the state's own messages go (a damaged file, a missing recording).
  constructor(dir, report = (line) => process.stderr.write(`${line}\n`)) {
    this.dir = path.resolve(dir);
    this.file = path.join(this.dir, STATE_FILE);
    this.blobDir = path.join(this.dir, BLOBS);
    this.report = report;
    fs.mkdirSync(this.blobDir, { recursive: true, mode: 0o700 });
    fs.chmodSync(this.dir, 0o700);
    fs.chmodSync(this.blobDir, 0o700);
  }

  // The saved state ({ secret, accounts, webData } as the service wrote it), or null when there is
  // none yet or the file was damaged (then it is set aside and reported).
  load() {
    let text;
    try {
      text = fs.readFileSync(this.file, 'utf8');
    } catch (err) {
      if (err.code === 'ENOENT') return null;
      throw new Error(`cannot read ${this.file}: ${err.message}`);
    }
    try {
      const saved = JSON.parse(text);
      if (saved?.version !== VERSION || typeof saved.secret !== 'string' || !saved.accounts || !saved.webData)
        throw new Error('it is not a state file of this service');
      return decode(saved, (digest) => this.#readBlob(digest));
    } catch (err) {
      const aside = path.join(this.dir, `${STATE_FILE}.damaged-${new Date().toISOString().replace(/[:.]/g, '-')}`);
      fs.renameSync(this.file, aside);
      this.report(`local service: the state file ${this.file} is damaged (${err.message}); it was set aside as ${aside} and the service starts with no accounts`);
      return null;
    }
  }

  #readBlob(digest) {
    if (!/^[0-9a-f]{64}$/.test(digest)) throw new Error(`bad file reference ${digest}`);
    try {
      return fs.readFileSync(path.join(this.blobDir, digest));
    } catch {
      this.report(`local service: the stored file ${digest} is missing from ${this.blobDir}; it reads as empty`);
      return null;
    }
  }

  // Writes { secret, accounts, webData } (plain objects holding maps, sets and buffers).
  save(state) {
    const blobs = new Map();
    const text = JSON.stringify(encode({ version: VERSION, ...state }, blobs));
    for (const [digest, data] of blobs) {
      const file = path.join(this.blobDir, digest);
      // A file of that name is reused only when it is whole.
      if (fs.statSync(file, { throwIfNoEntry: false })?.size !== data.length) writeFileDurably(file, data);
    }
    syncFolder(this.blobDir);
    writeFileDurably(this.file, text);
    syncFolder(this.dir);
    // Files no record names any more (deleted recordings, replaced pictures) go once the new state
    // that drops them is on disk.
    for (const name of fs.readdirSync(this.blobDir)) if (!blobs.has(name)) fs.rmSync(path.join(this.blobDir, name), { force: true });
    // A state file left aside by a save that failed.
    for (const name of fs.readdirSync(this.dir)) if (/^state\.json\.\d+\.tmp$/.test(name)) fs.rmSync(path.join(this.dir, name), { force: true });
  }
}
