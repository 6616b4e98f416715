import type { Note, Transcription } from '../lib/desktopContract';

export interface FakeDatabaseSeed {
  transcriptions?: Record<string, Transcription>;
  notes?: Record<string, Note>;
  settings?: Record<string, string>;
  audio?: Record<string, number[]>;
  now?: () => Date;
}

export interface FakeDatabase {
  // Each answers like the native command, or throws its error text.
  commands: Record<string, (args?: Record<string, unknown>) => unknown>;
  // Names of commands that fail as with a poisoned lock.
  failing: Set<string>;
  transcriptions: Map<string, Transcription>;
  notes: Map<string, Note>;
  settings: Map<string, string>;
  audio: Map<string, number[]>;
  setClock(now: () => Date): void;
}

export function createFakeDatabase(seed?: FakeDatabaseSeed): FakeDatabase;
