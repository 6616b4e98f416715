// The service's database: SQLite (WAL, foreign keys) in DATA/service.db, with recordings as files in
// DATA/recordings/. The routes work on maps in memory; each map here is backed by rows, and every
// change a request makes (the entries it set, deleted, read or walked through) is written in one
// transaction before its answer leaves. When that transaction fails (a full disk), nothing of it is
// applied and the entries it touched go back to what the database holds.
//
//   accounts     one row per account (the parent of every user's records)
//   records      one row per entry of a map: (store, owner, key) -> JSON, with the sort key and the
//                change time that the history and notes pages are read by
//   docs         small values kept whole (the signing secret, the pending codes, counters)
//   recordings   one row per uploaded recording, naming its file (written, synced and renamed
//                before the row commits; removed once the row is gone)
import { AsyncLocalStorage } from 'node:async_hooks';
import { Worker } from 'node:worker_threads';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';

import { syncFolder, writeFileDurably } from './local_state.mjs';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS records (
  store TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '', key TEXT NOT NULL, sort TEXT, changed REAL, value TEXT NOT NULL,
  PRIMARY KEY (store, owner, key));
CREATE INDEX IF NOT EXISTS records_page ON records (store, owner, sort);
CREATE TABLE IF NOT EXISTS docs (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS recordings (
  id TEXT PRIMARY KEY, owner TEXT REFERENCES accounts (id) ON DELETE CASCADE, file TEXT NOT NULL, value TEXT NOT NULL);
`;

// Maps, sets and buffers in JSON: { "$map": [[k, v], ...] }, { "$set": [...] }, { "$b64": "..." }.
function encode(value) {
  return JSON.stringify(value, function replace(key, v) {
    const raw = this[key];
    if (raw instanceof Map) return { $map: [...raw] };
    if (raw instanceof Set) return { $set: [...raw] };
    if (Buffer.isBuffer(raw)) return { $b64: raw.toString('base64') };
    return v;
  });
}

function decode(text) {
  return JSON.parse(text, (_, v) => {
    if (v && typeof v === 'object' && !Array.isArray(v)) {
      if (Array.isArray(v.$map)) return new Map(v.$map);
      if (Array.isArray(v.$set)) return new Set(v.$set);
      if (typeof v.$b64 === 'string') return Buffer.from(v.$b64, 'base64');
    }
    return v;
  });
}

// What one change touched: map -> keys. Each request that may change something has its own unit,
// found through the request's async context, so requests that overlap (an upload waiting for its
// file while another change commits) never take each other's entries; requests that only read have
// none and touch nothing.
class Unit {
  constructor() {
    this.touched = new Map();
  }

  touch(map, key) {
    if (!this.touched.has(map)) this.touched.set(map, new Set());
    this.touched.get(map).add(key);
  }

  touchAll(map) {
    for (const key of Map.prototype.keys.call(map)) this.touch(map, key);
  }
}

// A map whose entries are rows. `sortKey` and `changedKey` name the members the pages order and
// filter by (transcriptions: timestamp, notes: created_at; both changed at updated_at).
export class StoredMap extends Map {
  constructor(unit, store, owner = '', { sortKey = null, changedKey = null } = {}) {
    super();
    this.unit = unit;
    this.store = store;
    this.owner = owner;
    this.sortKey = sortKey;
    this.changedKey = changedKey;
  }

  get(key) {
    const value = super.get(key);
    if (value !== undefined) this.unit?.touch(this, key);
    return value;
  }

  set(key, value) {
    this.unit?.touch(this, key);
    return super.set(key, value);
  }

  delete(key) {
    this.unit?.touch(this, key);
    return super.delete(key);
  }

  clear() {
    this.unit?.touchAll(this);
    super.clear();
  }

  // Walking the entries may change any of them.
  values() {
    this.unit?.touchAll(this);
    return super.values();
  }

  entries() {
    this.unit?.touchAll(this);
    return super.entries();
  }

  [Symbol.iterator]() {
    return this.entries();
  }

  forEach(fn, self) {
    this.unit?.touchAll(this);
    return super.forEach(fn, self);
  }
}

// A set of keys kept as rows (the rotated refresh tokens).
export class StoredSet extends Set {
  constructor(unit, store) {
    super();
    this.unit = unit;
    this.store = store;
    this.owner = '';
  }

  add(key) {
    this.unit?.touch(this, key);
    return super.add(key);
  }

  delete(key) {
    this.unit?.touch(this, key);
    return super.delete(key);
  }

  get(key) {
    return super.has(key) ? true : undefined;
  }
}

// A recording's row: its members without the bytes (those are its file).
const rowOf = ({ data: _data, pendingData: _pending, newFile: _new, ...row }) => row;

const toTime = (text) => {
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
};

export class Store {
  constructor(dir) {
    this.dir = path.resolve(dir);
    this.file = path.join(this.dir, 'service.db');
    this.recordingDir = path.join(this.dir, 'recordings');
    fs.mkdirSync(this.recordingDir, { recursive: true, mode: 0o700 });
    this.fresh = !fs.existsSync(this.file);
    this.db = new Database(this.file);
    fs.chmodSync(this.file, 0o600);
    this.db.pragma('journal_mode = WAL');
    // A commit writes the log without waiting for the disk; flush() then syncs the log on a worker
    // of Node's pool before the answer leaves, and checkpoints run on a thread of their own, so no
    // request waits for another's disk.
    this.db.pragma('synchronous = NORMAL');
    this.db.pragma('wal_autocheckpoint = 0');
    this.db.pragma('foreign_keys = ON');
    this.db.exec(SCHEMA);
    this.context = new AsyncLocalStorage();
    this.defaultUnit = null; // the change outside any request (the start, an import)
    const current = () => this.context.getStore() ?? this.defaultUnit;
    this.unit = { touch: (map, key) => current()?.touch(map, key), touchAll: (map) => current()?.touchAll(map) };
    this.maps = [];
    this.docs = new Map(); // name -> { get(), set(value) } of the values kept whole
    this.sql = {
      upsertAccount: this.db.prepare('INSERT INTO accounts (id, value) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET value = excluded.value'),
      deleteAccount: this.db.prepare('DELETE FROM accounts WHERE id = ?'),
      readAccount: this.db.prepare('SELECT value FROM accounts WHERE id = ?'),
      upsert: this.db.prepare(`INSERT INTO records (store, owner, key, sort, changed, value) VALUES (?, ?, ?, ?, ?, ?)
        ON CONFLICT (store, owner, key) DO UPDATE SET sort = excluded.sort, changed = excluded.changed, value = excluded.value`),
      delete: this.db.prepare('DELETE FROM records WHERE store = ? AND owner = ? AND key = ?'),
      read: this.db.prepare('SELECT value FROM records WHERE store = ? AND owner = ? AND key = ?'),
      all: this.db.prepare('SELECT owner, key, value FROM records WHERE store = ? ORDER BY rowid'),
      doc: this.db.prepare('SELECT value FROM docs WHERE name = ?'),
      putDoc: this.db.prepare('INSERT INTO docs (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value'),
      upsertRecording: this.db.prepare(`INSERT INTO recordings (id, owner, file, value) VALUES (?, ?, ?, ?)
        ON CONFLICT (id) DO UPDATE SET value = excluded.value`),
      deleteRecording: this.db.prepare('DELETE FROM recordings WHERE id = ?'),
      readRecording: this.db.prepare('SELECT file, value FROM recordings WHERE id = ?'),
      recordings: this.db.prepare('SELECT id, file, value FROM recordings ORDER BY rowid'),
    };
    this.written = new Map(); // map -> key -> the JSON last written, so unchanged entries are not rewritten
  }

  close() {
    clearInterval(this.checkpointTimer);
    this.checkpointer?.terminate();
    this.checkpointer = null;
    this.db.close();
  }

  // Resolves once every change committed so far is on the disk (the write-ahead log synced).
  async flush() {
    const handle = await fs.promises.open(`${this.file}-wal`, 'r');
    try {
      await handle.sync();
    } finally {
      await handle.close();
    }
  }

  // The same, waiting here (at the start, before an imported file is set aside).
  flushSync() {
    const fd = fs.openSync(`${this.file}-wal`, 'r');
    try {
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
  }

  // Checkpoints (the log copied into the database file, with their syncs) on a thread of their own.
  startCheckpoints(everyMs = 1000) {
    this.checkpointer = new Worker(new URL('./checkpoint_worker.mjs', import.meta.url), { workerData: { file: this.file, everyMs } });
    this.checkpointer.unref();
  }

  // A map of `store` (per owner, or global), filled from its rows.
  map(store, owner = '', options = {}) {
    const map = new StoredMap(null, store, owner, options);
    this.maps.push(map);
    this.written.set(map, new Map());
    map.unit = this.unit;
    return map;
  }

  // Loads every row of `store` into maps: owner -> map (made by make(owner)).
  loadStore(store, make) {
    for (const row of this.sql.all.iterate(store)) {
      const map = make(row.owner);
      Map.prototype.set.call(map, row.key, decode(row.value));
      this.written.get(map)?.set(row.key, row.value);
    }
  }

  accountsMap() {
    const map = this.map('accounts');
    map.isAccounts = true;
    for (const row of this.db.prepare('SELECT id, value FROM accounts ORDER BY rowid').iterate()) {
      Map.prototype.set.call(map, row.id, decode(row.value));
      this.written.get(map).set(row.id, row.value);
    }
    return map;
  }

  setOf(store) {
    const set = new StoredSet(this.unit, store);
    for (const row of this.sql.all.iterate(store)) Set.prototype.add.call(set, row.key);
    this.written.set(set, new Map());
    return set;
  }

  // The recordings: a map id -> entry whose `data` reads its file.
  recordingsMap() {
    const map = this.map('recordings');
    map.isRecordings = true;
    for (const row of this.sql.recordings.iterate()) {
      const entry = decode(row.value);
      this.#bindFile(entry, row.file);
      Map.prototype.set.call(map, row.id, entry);
      this.written.get(map).set(row.id, row.value);
    }
    return map;
  }

  #bindFile(entry, file) {
    const full = path.join(this.recordingDir, file);
    Object.defineProperty(entry, 'data', { configurable: true, enumerable: false, get: () => fs.readFileSync(full), set: (v) => { entry.pendingData = v; } });
    Object.defineProperty(entry, 'file', { configurable: true, enumerable: false, value: file, writable: true });
  }

  // Writes a recording's bytes to a new file of its own, whole, synced and renamed, without
  // blocking other requests; the entry names it as `newFile` until its row commits.
  async writeRecording(bytes) {
    const file = `${crypto.randomUUID()}.wav`;
    const full = path.join(this.recordingDir, file);
    const tmp = `${full}.tmp`;
    let handle = null;
    try {
      handle = await fs.promises.open(tmp, 'w', 0o600);
      for (let done = 0; done < bytes.length; ) done += (await handle.write(bytes, done, bytes.length - done)).bytesWritten;
      await handle.sync();
      await handle.close();
      handle = null;
      await fs.promises.rename(tmp, full);
      const dir = await fs.promises.open(this.recordingDir, 'r');
      await dir.sync().finally(() => dir.close());
    } catch (err) {
      await handle?.close().catch(() => {});
      await fs.promises.rm(tmp, { force: true });
      await fs.promises.rm(full, { force: true });
      throw err;
    }
    return file;
  }

  // A value kept whole under `name`: { get, set }.
  doc(name, initial) {
    const row = this.sql.doc.get(name);
    let value = row ? decode(row.value) : initial;
    let written = row?.value ?? null;
    const doc = {
      get: () => value,
      set: (v) => (value = v),
      flush: () => {
        const text = encode(value);
        if (text !== written) {
          this.sql.putDoc.run(name, text);
          doc.pending = text;
        }
      },
      committed: () => {
        if (doc.pending !== undefined) written = doc.pending;
        doc.pending = undefined;
      },
      reload: () => {
        const r = this.sql.doc.get(name);
        value = r ? decode(r.value) : initial;
        written = r?.value ?? null;
        doc.pending = undefined;
      },
    };
    this.docs.set(name, doc);
    return doc;
  }

  // A change outside any request: begin(), then commit() or discard().
  begin() {
    this.defaultUnit = new Unit();
    return this.defaultUnit;
  }

  // A request's change: what fn (and all it awaits) touches goes to this unit.
  newUnit() {
    return new Unit();
  }

  within(unit, fn) {
    return this.context.run(unit, fn);
  }

  #end(unit) {
    if (unit === this.defaultUnit) this.defaultUnit = null;
    const touched = unit.touched;
    unit.touched = new Map();
    return touched;
  }

  // Drops what the change did in memory: the entries it touched go back to the database's.
  discard(unit = this.defaultUnit) {
    const touched = this.#end(unit);
    for (const [map, keys] of touched) {
      if (!map.isRecordings) continue;
      for (const key of keys) {
        const file = Map.prototype.get.call(map, key)?.newFile;
        if (file) fs.rmSync(path.join(this.recordingDir, file), { force: true });
      }
    }
    this.#putBack(touched);
    for (const doc of this.docs.values()) doc.reload();
  }

  // Writes what the change touched, in one transaction; on failure puts the touched entries back as
  // the database holds them, and throws.
  commit(unit = this.defaultUnit) {
    const touched = this.#end(unit);
    const pendingWritten = [];
    const filesToRemove = [];
    const newFiles = [];
    try {
      // Recordings' bytes first: whole, synced and renamed before the row that names them commits.
      for (const [map, keys] of touched) {
        if (!map.isRecordings) continue;
        for (const key of keys) {
          const entry = Map.prototype.get.call(map, key);
          // A file the upload wrote already (without holding up other requests meanwhile).
          if (entry?.newFile) {
            newFiles.push(entry.newFile);
            continue;
          }
          const plain = entry && Object.getOwnPropertyDescriptor(entry, 'data');
          const bytes = plain && 'value' in plain ? plain.value : entry?.pendingData;
          if (entry && (bytes !== undefined || !entry.file)) {
            const file = `${crypto.randomUUID()}.wav`;
            writeFileDurably(path.join(this.recordingDir, file), bytes ?? Buffer.alloc(0));
            newFiles.push(file);
            entry.newFile = file;
          }
        }
      }
      if (newFiles.length) syncFolder(this.recordingDir);
      this.db.transaction(() => {
        for (const [map, keys] of touched) {
          const written = this.written.get(map);
          for (const key of keys) {
            const present = map instanceof Set ? Set.prototype.has.call(map, key) : Map.prototype.has.call(map, key);
            if (!present) {
              if (!written.has(key)) continue;
              if (map.isAccounts) this.sql.deleteAccount.run(key);
              else if (map.isRecordings) {
                const row = this.sql.readRecording.get(key);
                if (row) filesToRemove.push(row.file);
                this.sql.deleteRecording.run(key);
              } else this.sql.delete.run(map.store, map.owner, String(key));
              pendingWritten.push([written, key, undefined]);
              continue;
            }
            const value = map instanceof Set ? true : Map.prototype.get.call(map, key);
            const text = map.isRecordings ? encode(rowOf(value)) : encode(value);
            const fileChanged = map.isRecordings && value.newFile;
            if (written.get(key) === text && !fileChanged) continue;
            if (map.isAccounts) this.sql.upsertAccount.run(key, text);
            else if (map.isRecordings) {
              if (fileChanged) {
                const old = this.sql.readRecording.get(key);
                if (old) filesToRemove.push(old.file);
                this.sql.deleteRecording.run(key);
              }
              // A recording of no account (the old service took any user_id) belongs to nobody.
              const owner = value.user_id && this.sql.readAccount.get(value.user_id) ? value.user_id : null;
              this.sql.upsertRecording.run(key, owner, value.newFile ?? value.file, text);
            } else {
              const sort = map.sortKey ? value?.[map.sortKey] ?? null : null;
              const changed = map.changedKey ? toTime(value?.[map.changedKey] ?? value?.[map.sortKey]) : null;
              this.sql.upsert.run(map.store, map.owner, String(key), sort === null ? null : String(sort), changed, text);
            }
            pendingWritten.push([written, key, text]);
          }
        }
        for (const doc of this.docs.values()) doc.flush();
      })();
    } catch (err) {
      for (const file of newFiles) fs.rmSync(path.join(this.recordingDir, file), { force: true });
      this.#putBack(touched);
      for (const doc of this.docs.values()) doc.reload();
      throw err;
    }
    for (const [written, key, text] of pendingWritten) {
      if (text === undefined) written.delete(key);
      else written.set(key, text);
    }
    for (const doc of this.docs.values()) doc.committed();
    for (const [map, keys] of touched) {
      if (!map.isRecordings) continue;
      for (const key of keys) {
        const entry = Map.prototype.get.call(map, key);
        if (!entry?.newFile) continue;
        const file = entry.newFile;
        delete entry.newFile;
        delete entry.pendingData;
        this.#bindFile(entry, file);
      }
    }
    for (const file of filesToRemove) fs.rmSync(path.join(this.recordingDir, file), { force: true });
  }

  // The entries a failed change touched, as the database holds them.
  #putBack(touched) {
    for (const [map, keys] of touched) {
      const written = this.written.get(map);
      for (const key of keys) {
        const text = written.get(key);
        if (map instanceof Set) {
          if (text === undefined) Set.prototype.delete.call(map, key);
          else Set.prototype.add.call(map, key);
          continue;
        }
        if (text === undefined) {
          Map.prototype.delete.call(map, key);
          continue;
        }
        const value = decode(text);
        if (map.isRecordings) this.#bindFile(value, this.sql.readRecording.get(key)?.file ?? '');
        Map.prototype.set.call(map, key, value);
      }
    }
  }

  // The newest-first page of a map by its sort key, read from the rows: { items, more }.
  page(map, { since, offset, limit }) {
    const sinceTime = since ? Date.parse(since) : Number.NaN;
    const filter = Number.isNaN(sinceTime) ? '' : ' AND changed > ?';
    const statement = this.db.prepare(`SELECT key FROM records WHERE store = ? AND owner = ?${filter} ORDER BY sort DESC, rowid ASC LIMIT ? OFFSET ?`);
    const args = [map.store, map.owner, ...(filter ? [sinceTime] : []), limit + 1, offset];
    const keys = statement.all(...args).map((r) => r.key);
    return { items: keys.slice(0, limit).map((k) => Map.prototype.get.call(map, k)).filter(Boolean), more: keys.length > limit };
  }
}
