// The service's data routes as the web interface calls them: transcriptions, notes, the personal
// dictionary, snippets and the community, over in-memory stores per user, so that a create, a paged
// list with "since" and a get agree. Each route may be scripted per attempt by a scenario member
// named "METHOD /pattern" (for example "GET /api/transcriptions" or "DELETE /api/notes/:id"):
//   { status, body (JSON value, text, or "" for none), delayMs, hang, close, headers }
// where a 2xx status without a body gives the route's real answer and 204 sends no body. Only the
// user's current access token is accepted (the newest one the "/auth" family issued), and the
// control API can refuse those until the client refreshes.
import crypto from 'node:crypto';

import { ALLOWED_HEADERS } from './auth.mjs';
import { boundaryOf, parseMultipart } from './multipart.mjs';
import { readTestToken } from './token.mjs';
import { webCors } from './cors.mjs';

const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The service's own clock, which control can set apart from the machine's ("/_standin/clock"): the
// change times that "since" compares are stamped by it.
let clockOffsetMs = 0;
export const setClockOffset = (ms) => {
  clockOffsetMs = ms;
};
const now = () => new Date(Date.now() + clockOffsetMs).toISOString();

export { allowedOrigin, webCors } from './cors.mjs';

export class WebData {
  constructor() {
    this.clear();
  }

  clear() {
    clockOffsetMs = 0;
    this.users = new Map(); // user id -> { transcriptions, notes, dictionary, snippets: Map }
    this.community = new Map(); // user id -> profile
    this.likes = new Map(); // entry id -> Set of user ids
    this.pictures = new Map(); // picture file name -> { type, data } of an uploaded profile picture
    this.audio = new Map(); // file id -> { id, user_id, transcription_id, data, ... }
    this.revoked = new Set(); // access tokens refused until the user refreshes
    this.training = new Map(); // user id -> training-data submissions, in order
    this.teams = undefined; // the teams family's store (teams.mjs), made on first use
  }

  of(userId) {
    if (!this.users.has(userId))
      this.users.set(userId, { transcriptions: new Map(), notes: new Map(), dictionary: new Map(), snippets: new Map() });
    return this.users.get(userId);
  }
}

// The signed-in user of a request's bearer token, or null.
export function currentUser(standin, token) {
  const accounts = standin.accounts;
  const id = token && accounts.access.get(token);
  if (!id || accounts.current.get(id) !== token || standin.webData.revoked.has(token)) return null;
  const claims = readTestToken(token);
  if (!claims || claims.exp * 1000 <= Date.now()) return null;
  const user = accounts.users.get(id) ?? null;
  // The service's data is for verified accounts only.
  if (standin.strict && !user?.verified) return null;
  return user;
}

// The team a request's X-Team-ID names, in the service only when the user is one of its members
// (else the request has no team).
export function requestTeam(standin, user, req) {
  const id = req.headers['x-team-id'] || null;
  if (!id || !standin.strict) return id;
  const team = standin.webData.teams?.teams.get(id);
  return team?.members.some((m) => m.user_id === user.id) ? id : null;
}

export const bearerOf = (req) => (req.headers.authorization ?? '').match(/^Bearer (.+)$/)?.[1];

// A list page: newest first by `key`, `since` keeping records changed after that time. The
// service's maps are read through the database's index.
function page(map, url, key, changedKey, store) {
  const q = url.searchParams;
  if (store && map.store) {
    const count = (name, fallback) => {
      const n = Math.trunc(Number(q.get(name) ?? fallback));
      return Number.isFinite(n) && n >= 0 ? n : fallback;
    };
    return store.page(map, { since: q.get('since'), offset: count('offset', 0), limit: count('limit', 50) });
  }
  const records = map.values();
  const since = q.get('since');
  // Compared as times: the client's text may carry another zone or precision than the stamps.
  const sinceTime = since ? Date.parse(since) : Number.NaN;
  let list = [...records].filter((r) => Number.isNaN(sinceTime) || Date.parse(r[changedKey] ?? r[key]) > sinceTime);
  list.sort((a, b) => (a[key] < b[key] ? 1 : a[key] > b[key] ? -1 : 0));
  const offset = Number(q.get('offset') ?? 0);
  const limit = Number(q.get('limit') ?? 50);
  return { items: list.slice(offset, offset + limit), more: offset + limit < list.length, total: list.length };
}

const matches = (text, search) => String(text ?? '').toLowerCase().includes(search.toLowerCase());
const notFound = (what) => [404, { detail: `${what} not found` }];

// Sharing of dictionary entries and snippets: a create with X-Team-ID keeps the team; with
// share_with_team as well the item is shared with that team. "personal" lists the user's unshared
// items, "shared" the items shared with the request's team (any member's), "all" the user's own
// and the team's.
const teamOf = (req) => (req.voxlaneTeam !== undefined ? req.voxlaneTeam : req.headers['x-team-id'] || null);
const sharing = (json, req) => ({ team_id: teamOf(req), shared: Boolean(json.share_with_team && teamOf(req)) });
function onTab(data, user, store, tab, teamId) {
  const own = [...data.of(user.id)[store].values()];
  const teamShared = () =>
    !teamId ? [] : [...data.users.values()].flatMap((u) => [...u[store].values()]).filter((i) => i.shared && i.team_id === teamId);
  if (tab === 'personal') return own.filter((i) => !i.shared);
  if (tab === 'shared') return teamShared();
  return [...own, ...teamShared().filter((i) => !own.includes(i))];
}
const sameEntry = (map, word, replacement, exceptId) =>
  [...map.values()].some((e) => e.id !== exceptId && e.word === word && (e.replacement || null) === (replacement || null));
const sameTrigger = (map, trigger, exceptId) =>
  [...map.values()].some((s) => s.id !== exceptId && s.trigger.trim().toLowerCase() === String(trigger).trim().toLowerCase());

// The transcription as the service returns it: the sent keys without `source`, with created_at.
const TRANSCRIPTION_KEYS = [
  'id', 'raw_text', 'formatted_text', 'edited_text', 'timestamp', 'duration_seconds', 'language', 'app_context',
  'insertion_method', 'pasted_at', 'paste_count', 'audio_file_path', 'audio_size_bytes', 'audio_expires_at',
];
function storeTranscription(map, record) {
  const old = map.get(record.id);
  const row = { ...(old ?? {}) };
  for (const key of TRANSCRIPTION_KEYS) if (key in record) row[key] = record[key];
  row.paste_count ??= 0;
  row.created_at = old?.created_at ?? now();
  row.updated_at = now();
  map.set(record.id, row);
  return { row, created: !old };
}

const NOTE_KEYS = ['id', 'content', 'content_preview', 'duration_seconds', 'created_at', 'modified_at', 'is_deleted'];
function storeNote(map, note) {
  const old = map.get(note.id);
  const row = { ...(old ?? {}) };
  for (const key of NOTE_KEYS) if (key in note) row[key] = note[key];
  row.content_preview ??= String(row.content ?? '').slice(0, 100);
  row.created_at ??= now();
  row.modified_at = note.modified_at ?? now();
  row.is_deleted = Boolean(row.is_deleted);
  row.updated_at = now();
  map.set(note.id, row);
  return { row, created: !old };
}

const publicTranscription = ({ updated_at: _u, ...row }) => row;
const publicNote = ({ updated_at: _u, ...row }) => row;

// The bulk push: each record with an id is created or updated; the rest fail with a reason.
function syncMany(records, store, map) {
  const result = { synced: 0, created: 0, updated: 0, failed: 0, errors: [] };
  if (!Array.isArray(records)) return [422, { detail: 'A list of records is required' }];
  for (const record of records) {
    if (!record || typeof record.id !== 'string' || !record.id) {
      result.failed++;
      result.errors.push('A record without an id');
      continue;
    }
    const { created } = store(map, record);
    result.synced++;
    result[created ? 'created' : 'updated']++;
  }
  return [200, result];
}

function rankings(data, user) {
  const profiles = [...data.community.values()].sort(
    (a, b) => b.ranking_score - a.ranking_score || a.username.localeCompare(b.username),
  );
  profiles.forEach((p, i) => (p.position = i + 1));
  const entries = profiles.map((p) => ({
    id: p.id, position: p.position, username: p.username, image: p.image, total_words: p.total_words, avg_wpm: p.avg_wpm,
    liked_by_user: Boolean(data.likes.get(p.id)?.has(user.id)), likes_received: data.likes.get(p.id)?.size ?? 0,
  }));
  const own = entries.find((e) => e.id === `profile-${user.id}`);
  return { rankings: entries, user_position: own?.position ?? null, ...(own ? { user_entry: own } : {}) };
}

// Route table: [method, pattern, handler(ctx with user, data, json, params)] -> [status, body]
function handlers(standin) {
  const data = standin.webData;
  const mine = (user) => data.of(user.id);
  return [
    ['GET', '/api/transcriptions', ({ user, url }) => {
      const { items, more } = page(mine(user).transcriptions, url, 'timestamp', 'updated_at', standin.store);
      return [200, { transcriptions: items.map(publicTranscription), has_more: more }];
    }],
    ['POST', '/api/transcriptions', ({ user, json }) => {
      if (typeof json.id !== 'string' || !json.id) json.id = crypto.randomUUID();
      return [200, publicTranscription(storeTranscription(mine(user).transcriptions, json).row)];
    }],
    ['POST', '/api/transcriptions/sync', ({ user, json }) => syncMany(json.transcriptions, storeTranscription, mine(user).transcriptions)],
    ['GET', '/api/transcriptions/:id', ({ user, params }) => {
      const row = mine(user).transcriptions.get(params.id);
      return row ? [200, publicTranscription(row)] : notFound('Transcription');
    }],
    ['PATCH', '/api/transcriptions/:id', ({ user, params, json }) => {
      const map = mine(user).transcriptions;
      if (!map.has(params.id)) return notFound('Transcription');
      return [200, publicTranscription(storeTranscription(map, { ...json, id: params.id }).row)];
    }],
    ['DELETE', '/api/transcriptions/:id', ({ user, params }) =>
      mine(user).transcriptions.delete(params.id) ? [200, { success: true }] : notFound('Transcription')],

    ['GET', '/api/notes', ({ user, url }) => {
      const { items, more } = page(mine(user).notes, url, 'created_at', 'updated_at', standin.store);
      return [200, { notes: items.map(publicNote), has_more: more }];
    }],
    ['POST', '/api/notes', ({ user, json }) => {
      if (typeof json.id !== 'string' || !json.id) json.id = crypto.randomUUID();
      return [200, publicNote(storeNote(mine(user).notes, json).row)];
    }],
    ['POST', '/api/notes/sync', ({ user, json }) => syncMany(json.notes, storeNote, mine(user).notes)],
    ['GET', '/api/notes/:id', ({ user, params }) => {
      const row = mine(user).notes.get(params.id);
      return row ? [200, publicNote(row)] : notFound('Note');
    }],
    ['PATCH', '/api/notes/:id', ({ user, params, json }) => {
      const map = mine(user).notes;
      if (!map.has(params.id)) return notFound('Note');
      return [200, publicNote(storeNote(map, { ...json, id: params.id, modified_at: now() }).row)];
    }],
    // A deleted note stays, marked, so that a pull since an earlier time learns of the deletion.
    ['DELETE', '/api/notes/:id', ({ user, params }) => {
      const map = mine(user).notes;
      if (!map.has(params.id)) return notFound('Note');
      storeNote(map, { id: params.id, is_deleted: true, modified_at: now() });
      return [200, { success: true }];
    }],

    ['GET', '/api/dictionary', ({ user, url, req }) => {
      const q = url.searchParams;
      const search = q.get('search') ?? '';
      const all = onTab(data, user, 'dictionary', q.get('tab'), teamOf(req)).filter(
        (e) => !search || matches(e.word, search) || matches(e.replacement, search),
      );
      const offset = Number(q.get('offset') ?? 0);
      return [200, { entries: all.slice(offset, offset + Number(q.get('limit') ?? 50)), total: all.length }];
    }],
    ['POST', '/api/dictionary', ({ user, json, req }) => {
      if (typeof json.word !== 'string' || !json.word.trim()) return [422, { detail: 'A word is required' }];
      const replacement = json.replacement ?? null;
      if (sameEntry(mine(user).dictionary, json.word, replacement)) return [409, { detail: 'Entry already exists' }];
      const entry = { id: crypto.randomUUID(), word: json.word, replacement, category: json.category ?? 'custom', source: 'manual', usage_count: 0, ...sharing(json, req) };
      mine(user).dictionary.set(entry.id, entry);
      return [200, entry];
    }],
    ['POST', '/api/dictionary/learn', ({ user, json }) => {
      const { original_word: original, corrected_word: corrected } = json;
      if (typeof original !== 'string' || typeof corrected !== 'string' || !corrected.trim() || original === corrected)
        return [200, { learned: false, message: 'Nothing to learn from this correction' }];
      const entry = { id: crypto.randomUUID(), word: corrected, replacement: original, category: 'custom', source: 'auto_learned', usage_count: 0 };
      mine(user).dictionary.set(entry.id, entry);
      return [200, { learned: true, message: `Learned "${corrected}"`, entry_id: entry.id }];
    }],
    ['POST', '/api/dictionary/undo/:id', ({ user, params }) => {
      const entry = mine(user).dictionary.get(params.id);
      if (!entry || entry.source !== 'auto_learned') return notFound('Learned word');
      mine(user).dictionary.delete(params.id);
      return [200, { success: true }];
    }],
    ['GET', '/api/dictionary/:id', ({ user, params }) => {
      const entry = mine(user).dictionary.get(params.id);
      return entry ? [200, entry] : notFound('Entry');
    }],
    ['PUT', '/api/dictionary/:id', ({ user, params, json }) => {
      const entry = mine(user).dictionary.get(params.id);
      if (!entry) return notFound('Entry');
      if (sameEntry(mine(user).dictionary, json.word ?? entry.word, 'replacement' in json ? json.replacement : entry.replacement, entry.id))
        return [409, { detail: 'Entry already exists' }];
      for (const key of ['word', 'replacement', 'category']) if (key in json) entry[key] = json[key];
      return [200, entry];
    }],
    ['DELETE', '/api/dictionary/:id', ({ user, params }) =>
      mine(user).dictionary.delete(params.id) ? [200, { success: true }] : notFound('Entry')],

    ['GET', '/api/snippets', ({ user, url, req }) => {
      const q = url.searchParams;
      const search = q.get('search') ?? '';
      const all = onTab(data, user, 'snippets', q.get('tab'), teamOf(req)).filter(
        (s) => !search || matches(s.trigger, search) || matches(s.expansion, search),
      );
      const offset = Number(q.get('offset') ?? 0);
      return [200, { snippets: all.slice(offset, offset + Number(q.get('limit') ?? 50)), total: all.length }];
    }],
    ['POST', '/api/snippets', ({ user, json, req }) => {
      if (typeof json.trigger !== 'string' || !json.trigger.trim()) return [422, { detail: 'A trigger is required' }];
      if (sameTrigger(mine(user).snippets, json.trigger)) return [409, { detail: 'Trigger already exists' }];
      const snippet = { id: crypto.randomUUID(), trigger: json.trigger, expansion: json.expansion ?? '', usage_count: 0, ...sharing(json, req) };
      mine(user).snippets.set(snippet.id, snippet);
      return [200, snippet];
    }],
    ['GET', '/api/snippets/:id', ({ user, params }) => {
      const snippet = mine(user).snippets.get(params.id);
      return snippet ? [200, snippet] : notFound('Snippet');
    }],
    ['PUT', '/api/snippets/:id', ({ user, params, json }) => {
      const snippet = mine(user).snippets.get(params.id);
      if (!snippet) return notFound('Snippet');
      if ('trigger' in json && sameTrigger(mine(user).snippets, json.trigger, snippet.id)) return [409, { detail: 'Trigger already exists' }];
      for (const key of ['trigger', 'expansion']) if (key in json) snippet[key] = json[key];
      return [200, snippet];
    }],
    ['DELETE', '/api/snippets/:id', ({ user, params }) =>
      mine(user).snippets.delete(params.id) ? [200, { success: true }] : notFound('Snippet')],

    ['GET', '/api/community/profile', ({ user }) => {
      const profile = data.community.get(user.id);
      if (!profile) return [404, { detail: 'Not a community member' }];
      rankings(data, user);
      return [200, profile];
    }],
    ['POST', '/api/community/join', ({ user, json }) => {
      const username = String(json.username ?? '').trim();
      if (!/^[A-Za-z0-9_]{3,20}$/.test(username)) return [422, { detail: 'Invalid username' }];
      if ([...data.community.values()].some((p) => p.username.toLowerCase() === username.toLowerCase() && p.user_id !== user.id))
        return [409, { detail: 'Username already taken' }];
      const profile = { id: `profile-${user.id}`, user_id: user.id, username, total_words: 0, avg_wpm: 0, ranking_score: 0, previous_position: 0 };
      // A picture uploaded before the join belongs to the new profile.
      if (data.pictures.has(`${user.id}.jpg`)) profile.image = `/storage/community/${user.id}.jpg`;
      data.community.set(user.id, profile);
      rankings(data, user);
      return [200, { profile }];
    }],
    ['GET', '/api/community/check-username/:username', ({ params }) => [
      200,
      { available: ![...data.community.values()].some((p) => p.username.toLowerCase() === params.username.toLowerCase()) },
    ]],
    ['GET', '/api/community/rankings', ({ user }) => [200, rankings(data, user)]],
    ['POST', '/api/community/like/:entryId', ({ user, params }) => {
      if (![...data.community.values()].some((p) => p.id === params.entryId)) return notFound('Entry');
      const likes = data.likes.get(params.entryId) ?? new Set();
      data.likes.set(params.entryId, likes);
      const liked = !likes.has(user.id);
      if (liked) likes.add(user.id);
      else likes.delete(user.id);
      return [200, { liked, total_likes: likes.size }];
    }],
    ['POST', '/api/community/sync-stats', ({ user, json }) => {
      const profile = data.community.get(user.id);
      if (!profile) return [404, { detail: 'Not a community member' }];
      profile.previous_position = profile.position ?? 0;
      profile.total_words = Math.max(0, Math.trunc(Number(json.total_words) || 0));
      profile.avg_wpm = Number(json.avg_wpm) || 0;
      profile.ranking_score = profile.total_words + profile.avg_wpm * 10;
      const { user_position: position } = rankings(data, user);
      return [200, { total_words: profile.total_words, new_position: position, ranking_score: profile.ranking_score }];
    }],
    ['GET', '/api/community/position-change', ({ user }) => {
      const profile = data.community.get(user.id);
      return [200, { changed: Boolean(profile && profile.previous_position !== profile.position), position: profile?.position ?? null }];
    }],
    ['POST', '/api/community/upload-image', ({ user, req, body }) => {
      const profile = data.community.get(user.id);
      const boundary = boundaryOf(req.headers['content-type']);
      if (!boundary) return [422, { detail: 'A picture is required' }];
      let file;
      try {
        file = parseMultipart(body, boundary).find((part) => part.name === 'file' && part.filename);
      } catch (err) {
        return [422, { detail: `A bad form: ${err.message}` }];
      }
      if (!file) return [422, { detail: 'A picture is required' }];
      data.pictures.set(`${user.id}.jpg`, { type: file.type ?? 'application/octet-stream', data: file.data });
      const image = `/storage/community/${user.id}.jpg`;
      if (profile) profile.image = image;
      return [200, { image_url: image }];
    }],
  ];
}

function compile(pattern) {
  const names = [];
  const source = pattern.replace(/:(\w+)/g, (_, name) => (names.push(name), '([^/]+)'));
  const re = new RegExp(`^${source}$`);
  return (path) => {
    const m = re.exec(path);
    return m ? Object.fromEntries(names.map((n, i) => [n, decodeURIComponent(m[i + 1])])) : null;
  };
}

// Sends a route's answer, or the scripted one of this attempt, with the CORS headers.
export async function answerScripted(standin, ctx, key, real) {
  const { behaviour } = standin.scenarios.next(key);
  const cors = webCors(ctx.req);
  if (behaviour.delayMs) await sleep(behaviour.delayMs);
  if (behaviour.hang) {
    ctx.req.socket.standinRoute = 'hang';
    standin.log.add({ kind: 'hang', dir: 'out', conn: ctx.conn });
    return;
  }
  if (behaviour.close) {
    standin.log.add({ kind: behaviour.close === 'reset' ? 'reset' : 'end', dir: 'out', conn: ctx.conn });
    if (behaviour.close === 'reset') ctx.req.socket.resetAndDestroy();
    else ctx.req.socket.destroy();
    return;
  }
  let [status, body] = 'status' in behaviour || 'body' in behaviour ? [behaviour.status ?? 200, behaviour.body] : [null, undefined];
  if (status === null || (status >= 200 && status < 300 && body === undefined && status !== 204)) {
    const answered = await real();
    if (!answered) return; // the route sent its own answer (a 401)
    [status, body] = status === null ? answered : [status, answered[1]];
  }
  const headers = { ...cors, ...(behaviour.headers ?? {}) };
  if (status === 204 || body === undefined || body === '') {
    ctx.res.writeHead(status, headers);
    ctx.res.end();
    standin.log.add({ kind: 'response', dir: 'out', conn: ctx.conn, status, length: 0 });
    return;
  }
  ctx.send(status, body, headers);
}

// Routes of the current user's data from a table of [method, pattern, handler(ctx with user, json,
// params, data) => [status, body]], each scripted per attempt under "METHOD pattern".
export function scriptedRoutes(standin, table) {
  const routes = [];
  for (const [method, pattern, handler] of table) {
    const match = compile(pattern);
    routes.push({
      method,
      path: { test: (path) => match(path) !== null },
      handle: (ctx) =>
        answerScripted(standin, ctx, `${method} ${pattern}`, () => {
          const user = currentUser(standin, bearerOf(ctx.req));
          if (!user) return [401, { detail: 'Invalid or expired token' }];
          ctx.req.voxlaneTeam = requestTeam(standin, user, ctx.req);
          let json = {};
          if (ctx.body.length > 0 && /^application\/json/.test(ctx.req.headers['content-type'] ?? '')) {
            try {
              json = JSON.parse(ctx.body.toString('utf8'));
            } catch {
              return [422, { detail: 'The body is not JSON' }];
            }
          }
          if (json === null || typeof json !== 'object') json = {};
          return handler({ ...ctx, user, json, params: match(ctx.url.pathname), data: standin.webData });
        }),
    });
  }
  return routes;
}

export function webApiRoutes(standin) {
  const routes = scriptedRoutes(standin, handlers(standin));
  // The uploaded profile pictures, for the pages' image elements (which send no token).
  routes.push({
    method: 'GET',
    path: /^\/storage\/community\/[^/]+$/,
    handle: ({ req, res, url, conn, send }) => {
      const picture = standin.webData.pictures.get(decodeURIComponent(url.pathname.split('/').pop()));
      if (!picture) return send(404, { detail: 'Picture not found' }, webCors(req));
      res.writeHead(200, { ...webCors(req), 'content-type': picture.type, 'content-length': picture.data.length });
      res.end(picture.data);
      standin.log.add({ kind: 'response', dir: 'out', conn, status: 200, length: picture.data.length });
    },
  });
  // Preflights of the pages' cross-origin calls.
  routes.push({
    method: 'OPTIONS',
    path: /^\/(api|storage)\//,
    handle: ({ req, res, conn }) => {
      res.writeHead(204, { ...webCors(req), 'access-control-allow-methods': ALLOWED_METHODS,
        'access-control-allow-headers': ALLOWED_HEADERS, 'access-control-max-age': '600' });
      res.end();
      standin.log.add({ kind: 'response', dir: 'out', conn, status: 204, length: 0 });
    },
  });
  return routes;
}
