// The id of a note made on this machine: "note_", the time in milliseconds, "_" and up to seven
// base-36 characters of a random number. The time keeps ids of one machine apart and in order; the
// random part keeps two notes of the same millisecond apart.
export function generateNoteId(): string {
  return `note_${Date.now()}_${Math.random().toString(36).substring(2, 9)}`;
}
