// Copies the database's write-ahead log into the database file now and then, on its own connection
// and thread, so that the service's requests never wait for it.
import { workerData } from 'node:worker_threads';
import Database from 'better-sqlite3';

const db = new Database(workerData.file);
db.pragma('synchronous = NORMAL');
db.pragma('busy_timeout = 0');
setInterval(() => {
  try {
    db.pragma('wal_checkpoint(PASSIVE)');
  } catch {
    // a busy or full moment: the next round tries again
  }
}, workerData.everyMs);
