// The native local database as the web interface sees it through its db_ commands, in memory: the
// defaults, orderings and error texts of the real commands. Self-contained on purpose (no imports,
// no outside names): the page tests inject its source text as an init script, and the unit tests'
// FakeDesktop imports it.
//
//   const db = createFakeDatabase({ settings: { key: 'text' } });
//   db.commands.db_get_transcriptions({ userId: 'u1' })   // answers, or throws the error text
//   db.failing.add('db_save_note')                        // that command now fails like a poisoned lock
export function createFakeDatabase(seed = {}) {
  const transcriptions = new Map(Object.entries(seed.transcriptions ?? {}));
  const notes = new Map(Object.entries(seed.notes ?? {}));
  const settings = new Map(Object.entries(seed.settings ?? {}));
  const audio = new Map(Object.entries(seed.audio ?? {}));
  const failing = new Set();
  let clock = seed.now ?? (() => new Date());

  const TRANSCRIPTION_KEYS = [
    'id', 'user_id', 'raw_text', 'formatted_text', 'edited_text', 'timestamp', 'duration_seconds', 'language',
    'app_context', 'insertion_method', 'pasted_at', 'paste_count', 'audio_file_path', 'audio_size_bytes',
    'audio_expires_at', 'audio_deleted_at', 'created_at', 'synced_at', 'status',
  ];
  const NOTE_KEYS = ['id', 'user_id', 'content', 'content_preview', 'duration_seconds', 'created_at', 'modified_at', 'synced_at', 'is_deleted'];
  // The database's own time: UTC "YYYY-MM-DD HH:MM:SS".
  const dbNow = (plusDays = 0) => new Date(clock().getTime() + plusDays * 86_400_000).toISOString().slice(0, 19).replace('T', ' ');
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const lower = (text) => String(text ?? '').replace(/[A-Z]/g, (c) => c.toLowerCase());
  const contains = (text, query) => lower(text).includes(lower(query));
  const byNewest = (key) => (a, b) => (a[key] < b[key] ? 1 : a[key] > b[key] ? -1 : 0);
  const mine = (map, userId) => [...map.values()].filter((row) => row.user_id === userId);
  const limitOf = (value, fallback) => (value === undefined || value === null ? fallback : Number(value));
  const words = (text) => String(text ?? '').split(/\s+/).filter(Boolean).length;
  const appNames = (row) => {
    try {
      const context = JSON.parse(row.app_context ?? 'null');
      return [context?.detected_app_name, context?.app_name];
    } catch {
      return [];
    }
  };
  // The sync marks: the time of each transcription's last change here (to the millisecond), kept beside
  // the rows since no command shows it. Marked: never synced, or changed at or after its sync time.
  const changedAt = new Map();
  const stampChanged = (id) => changedAt.set(id, clock().toISOString());
  const timeOf = (text) => Date.parse(String(text).replace(' ', 'T') + (/[zZ]|[+-]\d\d:\d\d$/.test(String(text)) ? '' : 'Z'));
  const isMarked = (row) => {
    if (!row.synced_at) return true;
    const changed = changedAt.get(row.id);
    if (!changed) return false;
    const synced = timeOf(row.synced_at);
    return Number.isNaN(synced) || timeOf(changed) >= synced;
  };
  const noteChanged = (note) =>
    note.synced_at ? timeOf(note.modified_at) > timeOf(note.synced_at) : !note.is_deleted;
  const OPTIONAL_KEPT = [
    'edited_text', 'duration_seconds', 'language', 'app_context', 'insertion_method', 'pasted_at', 'paste_count',
    'audio_file_path', 'audio_size_bytes', 'audio_expires_at', 'audio_deleted_at', 'created_at',
  ];
  const preview = (content) => {
    const bytes = new TextEncoder().encode(content);
    if (bytes.length <= 100) return content;
    let end = 100;
    // Never cut inside a character: back up over UTF-8 continuation bytes.
    while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
    return new TextDecoder().decode(bytes.slice(0, end)) + '...';
  };

  const commands = {
    // fromService: the service's copy (the pull) keeps what it lacks, drops the status and leaves a
    // marked row alone; any other save marks the row.
    db_save_transcription({ transcription: t, fromService }) {
      if (!t?.user_id) throw 'user_id is required';
      for (const key of ['id', 'raw_text', 'formatted_text', 'timestamp'])
        if (typeof t[key] !== 'string') throw `Failed to save transcription: missing field \`${key}\``;
      const old = transcriptions.get(t.id);
      if (old && old.user_id !== t.user_id)
        throw 'Failed to save transcription: a transcription with this id belongs to another user';
      if (fromService && old && isMarked(old)) return null;
      const row = {};
      for (const key of TRANSCRIPTION_KEYS) row[key] = t[key] ?? null;
      if (fromService && old) for (const key of OPTIONAL_KEPT) row[key] ??= old[key];
      if (fromService) row.status = null;
      row.created_at ??= dbNow();
      row.paste_count ??= 0;
      transcriptions.set(t.id, copy(row));
      if (!fromService) stampChanged(t.id);
      return null;
    },
    // A pulled page in one call: each record saved as the service's copy above, its outcome in order
    // (null: saved).
    db_save_service_transcriptions({ transcriptions: page }) {
      return page.map((transcription) => {
        try {
          commands.db_save_transcription({ transcription, fromService: true });
          return null;
        } catch (error) {
          return String(error);
        }
      });
    },
    db_get_transcriptions_to_sync({ userId, limit, offset }) {
      const from = limitOf(offset, 0);
      return mine(transcriptions, userId).filter(isMarked).sort(byNewest('timestamp')).slice(from, from + limitOf(limit, 100)).map(copy);
    },
    db_mark_transcriptions_synced({ userId, ids, syncedAt }) {
      if (Number.isNaN(timeOf(syncedAt))) throw 'Failed to mark transcriptions as synced: syncedAt is not a time';
      let matched = 0;
      for (const id of ids) {
        const row = transcriptions.get(id);
        if (!row || row.user_id !== userId) continue;
        matched++;
        if (!row.synced_at || timeOf(row.synced_at) <= timeOf(syncedAt)) row.synced_at = syncedAt;
      }
      return matched;
    },
    db_get_transcriptions({ userId, limit, offset }) {
      const from = limitOf(offset, 0);
      return mine(transcriptions, userId).sort(byNewest('timestamp')).slice(from, from + limitOf(limit, 100)).map(copy);
    },
    db_get_transcription({ userId, id }) {
      const row = transcriptions.get(id);
      return row && row.user_id === userId ? copy(row) : null;
    },
    db_delete_transcription({ userId, id }) {
      const row = transcriptions.get(id);
      return Boolean(row && row.user_id === userId && transcriptions.delete(id));
    },
    db_clear_transcriptions({ userId }) {
      const rows = mine(transcriptions, userId);
      for (const row of rows) transcriptions.delete(row.id);
      return rows.length;
    },
    db_search_transcriptions({ userId, query, limit }) {
      return mine(transcriptions, userId)
        .filter((row) => [row.raw_text, row.formatted_text, row.edited_text, ...appNames(row)].some((text) => text && contains(text, query)))
        .sort(byNewest('timestamp'))
        .slice(0, limitOf(limit, 50))
        .map(copy);
    },
    db_update_transcription_text({ userId, id, editedText }) {
      const row = transcriptions.get(id);
      if (!row || row.user_id !== userId) return false;
      row.edited_text = editedText;
      stampChanged(id);
      return true;
    },
    db_update_transcription_paste({ userId, id }) {
      const row = transcriptions.get(id);
      if (!row || row.user_id !== userId) return false;
      row.pasted_at = dbNow();
      row.paste_count = (row.paste_count ?? 0) + 1;
      stampChanged(id);
      return true;
    },
    db_set_audio_expiration({ userId, id, audioFilePath, audioSizeBytes, retentionDays }) {
      const row = transcriptions.get(id);
      if (!row || row.user_id !== userId) return false;
      row.audio_file_path = audioFilePath;
      row.audio_size_bytes = audioSizeBytes;
      row.audio_expires_at = dbNow(Number(retentionDays));
      stampChanged(id);
      return true;
    },
    // The figures never go down: each is kept at its high-water mark in the settings.
    db_get_dashboard_stats({ userId }) {
      const rows = mine(transcriptions, userId);
      const key = `permanent_stats_${userId}`;
      let marks = [0, 0, 0, 0, 0];
      try {
        const stored = JSON.parse(settings.get(key) ?? 'null');
        if (Array.isArray(stored) && stored.length === 5) marks = stored.map((n) => Number(n ?? 0));
      } catch {}
      const timed = rows.filter((row) => (row.duration_seconds ?? 0) > 0);
      let totalWords = rows.reduce((sum, row) => sum + words(row.formatted_text), 0);
      let days = new Set(rows.map((row) => new Date(row.timestamp).toISOString().slice(0, 10))).size;
      let timedWords = timed.reduce((sum, row) => sum + words(row.formatted_text), 0);
      let timedMinutes = timed.reduce((sum, row) => sum + row.duration_seconds, 0) / 60;
      const raised = totalWords > marks[0] || days > marks[1] || timedWords > marks[3] || timedMinutes > marks[4];
      totalWords = Math.max(totalWords, marks[0]);
      days = Math.max(days, marks[1]);
      timedWords = Math.max(timedWords, marks[3]);
      timedMinutes = Math.max(timedMinutes, marks[4]);
      const wpm = timedMinutes > 0 ? Math.round(timedWords / timedMinutes) : marks[2];
      if (raised || wpm > marks[2]) settings.set(key, JSON.stringify([totalWords, days, Math.max(wpm, marks[2]), timedWords, timedMinutes]));
      return { days_active: days, total_words: totalWords, avg_wpm: wpm };
    },
    db_get_setting({ key }) {
      return settings.has(key) ? settings.get(key) : null;
    },
    db_set_setting({ key, value }) {
      settings.set(key, String(value));
      return null;
    },
    db_save_note({ note: n }) {
      if (!n?.user_id) throw 'user_id is required';
      const row = {};
      for (const key of NOTE_KEYS) row[key] = n[key] ?? null;
      row.is_deleted = Boolean(n.is_deleted);
      notes.set(n.id, copy(row));
      return null;
    },
    db_get_notes({ userId, limit, includeDeleted }) {
      return mine(notes, userId)
        .filter((note) => includeDeleted || !note.is_deleted)
        .sort(byNewest('created_at'))
        .slice(0, limitOf(limit, 100))
        .map(copy);
    },
    db_update_note({ userId, id, content }) {
      const note = notes.get(id);
      if (!note || note.user_id !== userId) return false;
      note.content = content;
      note.content_preview = preview(content);
      note.modified_at = dbNow();
      return true;
    },
    db_delete_note({ userId, id }) {
      const note = notes.get(id);
      if (!note || note.user_id !== userId) return false;
      note.is_deleted = true;
      note.modified_at = dbNow();
      return true;
    },
    db_search_notes({ userId, query, limit }) {
      return mine(notes, userId)
        .filter((note) => !note.is_deleted && contains(note.content, query))
        .sort(byNewest('created_at'))
        .slice(0, limitOf(limit, 50))
        .map(copy);
    },
    db_get_unsynced_notes({ userId, limit }) {
      return mine(notes, userId)
        .filter((note) => !note.synced_at && !note.is_deleted)
        .sort(byNewest('created_at'))
        .slice(0, limitOf(limit, 100))
        .map(copy);
    },
    db_get_note({ userId, id }) {
      const note = notes.get(id);
      return note && note.user_id === userId ? copy(note) : null;
    },
    db_get_changed_notes({ userId, limit }) {
      return mine(notes, userId).filter(noteChanged).sort(byNewest('created_at')).slice(0, limitOf(limit, 100)).map(copy);
    },
    db_mark_note_synced({ userId, id }) {
      const note = notes.get(id);
      if (!note || note.user_id !== userId) return false;
      note.synced_at = dbNow();
      return true;
    },
    db_fix_notes_user_id({ userId }) {
      let changed = 0;
      for (const note of notes.values()) {
        if (!note.user_id) {
          note.user_id = userId;
          changed++;
        }
      }
      return changed;
    },
    db_save_audio_locally({ transcriptionId, audioData }) {
      audio.set(transcriptionId, [...audioData]);
      return `/home/user/.local/share/voxlane/audio/${transcriptionId}.pcm`;
    },
    db_read_local_audio({ transcriptionId }) {
      if (!audio.has(transcriptionId)) throw `Local audio file not found: ${transcriptionId}`;
      return [...audio.get(transcriptionId)];
    },
    db_delete_local_audio({ transcriptionId }) {
      return audio.delete(transcriptionId);
    },
  };

  // A failing command answers the error every db_ command can give.
  for (const [name, run] of Object.entries(commands)) {
    commands[name] = (args = {}) => {
      if (failing.has(name)) throw 'Failed to acquire database lock: poisoned lock: another task failed inside';
      return run(args);
    };
  }
  return {
    commands,
    failing,
    transcriptions,
    notes,
    settings,
    audio,
    setClock(now) {
      clock = now;
    },
  };
}
