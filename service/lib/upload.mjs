// POST /storage/audio: the multipart upload of a recording. Each part is logged in order (name,
// file name, type, length, a text part's value, a file's SHA-256 and saved copy); the reply
// comes from the attempt's behaviour, by default an AudioUploadResponse built from the request.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { replyWith } from './http_reply.mjs';
import { boundaryOf, parseMultipart } from './multipart.mjs';
import { bearerOf, currentUser, webCors } from './web_api.mjs';

const EXPECTED = ['user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode', 'retention_days', 'file'];
// The web interface's form puts the file first and leaves out what it does not have.
const WEB_EXPECTED = ['file', 'user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode'];
const WEB_OPTIONAL = ['transcription_id', 'audio_duration_ms'];
const DAY_MS = 86_400_000;

export function uploadRoutes(standin) {
  const file = (ctx) => /^\/storage\/audio\/([^/]+)/.exec(ctx.url.pathname)[1];
  // In the service every one of these needs the signed-in owner (the token's user, whatever the
  // form or the query names); the stand-in checks the query's user_id as the pages send it.
  const signedIn = (route) => (ctx) => {
    const withHeaders = withCors(ctx);
    if (!standin.strict) return route(withHeaders, null);
    const user = currentUser(standin, bearerOf(ctx.req));
    if (!user) return withHeaders.send(401, { detail: 'Invalid or expired token' });
    return route(withHeaders, user);
  };
  return [
    { method: 'POST', path: '/storage/audio', handle: signedIn((ctx, user) => upload(standin, ctx, user)) },
    { method: 'GET', path: /^\/storage\/audio\/[^/]+$/, handle: signedIn((ctx, user) => audioInfo(standin, ctx, file(ctx), user)) },
    { method: 'GET', path: /^\/storage\/audio\/[^/]+\/download$/, handle: signedIn((ctx, user) => audioDownload(standin, ctx, file(ctx), user)) },
    { method: 'DELETE', path: /^\/storage\/audio\/[^/]+$/, handle: signedIn((ctx, user) => audioDelete(standin, ctx, file(ctx), user)) },
  ];
}

const withCors = (ctx) => ({ ...ctx, send: (status, payload, headers = {}) => ctx.send(status, payload, { ...webCors(ctx.req), ...headers }) });

// A stored file by its id or by its transcription's id (the web interface asks by the last segment
// of the stored path, which is the transcription's id).
function storedFile(standin, fileId, owner) {
  const files = standin.webData.audio;
  const found = files.get(fileId) ?? [...files.values()].find((f) => f.transcription_id === fileId && (!owner || f.user_id === owner.id)) ?? null;
  // Another user's recording is not found at all.
  return owner && found && found.user_id !== owner.id ? null : found;
}

function audioInfo(standin, ctx, fileId, owner) {
  const { behaviour } = standin.scenarios.next('audio-info');
  const stored = storedFile(standin, fileId, owner);
  return replyWith(standin, ctx, behaviour.status || behaviour.body || behaviour.hang || behaviour.close ? behaviour : { ...behaviour, ...(stored ? {} : { status: 404, body: { detail: 'Audio file not found' } }) }, () => ({
    id: stored.id, file_path: stored.file_path, file_size_bytes: stored.data.length, expires_at: stored.expires_at,
    is_expired: stored.expires_at !== null && Date.parse(stored.expires_at) <= Date.now(), is_deleted: stored.deleted,
  }));
}

// Download and delete name the owner in the query; another user's file is refused.
function ownerFault(stored, ctx, owner) {
  if (!stored || stored.deleted) return [404, { detail: 'Audio file not found' }];
  if (!owner && ctx.url.searchParams.get('user_id') !== stored.user_id) return [403, { detail: 'Access denied' }];
  return null;
}

function audioDownload(standin, ctx, fileId, owner) {
  const { behaviour } = standin.scenarios.next('audio-download');
  const stored = storedFile(standin, fileId, owner);
  const fault = ownerFault(stored, ctx, owner);
  if (fault && !('status' in behaviour)) return replyWith(standin, ctx, { ...behaviour, status: fault[0], body: fault[1] }, () => ({}));
  if ('status' in behaviour || behaviour.hang || behaviour.close) return replyWith(standin, ctx, behaviour, () => stored?.data ?? Buffer.alloc(0));
  return replyWith(standin, ctx, { ...behaviour, headers: { 'content-type': 'audio/wav' } }, () => stored.data);
}

function audioDelete(standin, ctx, fileId, owner) {
  const { behaviour } = standin.scenarios.next('audio-delete');
  const stored = storedFile(standin, fileId, owner);
  const fault = ownerFault(stored, ctx, owner);
  if (fault && !('status' in behaviour)) return replyWith(standin, ctx, { ...behaviour, status: fault[0], body: fault[1] }, () => ({}));
  return replyWith(standin, ctx, behaviour, () => {
    if (stored) {
      stored.deleted = true;
      // Its bytes go with it (the service's file store drops what no record names).
      if (standin.strict) stored.data = Buffer.alloc(0);
    }
    return { success: true, message: 'Audio deleted' };
  });
}

// What is wrong with the form as the program sends it, one text per fault.
function formFaults(parts, req) {
  const faults = [];
  const names = parts.map((p) => p.name);
  const expected = names[0] === 'file'
    ? WEB_EXPECTED.filter((n) => !WEB_OPTIONAL.includes(n) || names.includes(n))
    : EXPECTED.filter((n) => n !== 'retention_days' || names.includes('retention_days'));
  if (names.join(',') !== expected.join(',')) faults.push(`form parts are ${names.join(',')}, not ${expected.join(',')}`);
  const file = parts.find((p) => p.name === 'file');
  if (file && (file.filename !== 'recording.wav' || file.type !== 'audio/wav'))
    faults.push(`the file part is ${file.filename} (${file.type}), not recording.wav (audio/wav)`);
  const privacy = parts.find((p) => p.name === 'privacy_mode');
  if (privacy && !['true', 'false'].includes(privacy.data.toString())) faults.push('privacy_mode is not "true" or "false"');
  if (!/^Bearer \S+$/.test(req.headers.authorization ?? '')) faults.push('no bearer token in Authorization');
  return faults;
}

async function upload(standin, ctx, owner) {
  const { req, conn, body, send } = ctx;
  const { attempt, behaviour } = standin.scenarios.next('upload');
  const boundary = boundaryOf(req.headers['content-type']);
  let parts;
  try {
    if (!boundary) throw new Error('the request is not multipart/form-data');
    parts = parseMultipart(body, boundary);
  } catch (err) {
    standin.log.add({ kind: 'violation', conn, attempt, message: err.message });
    return send(400, { detail: err.message });
  }
  const fields = {};
  parts.forEach((p, index) => {
    const entry = { kind: 'part', conn, attempt, index, name: p.name, filename: p.filename, type: p.type, length: p.data.length };
    if (p.filename === null) {
      entry.value = p.data.toString('utf8');
      fields[p.name] = entry.value;
    } else {
      entry.sha256 = crypto.createHash('sha256').update(p.data).digest('hex');
      // The local service keeps the file in its state only; tests get a copy to read.
      if (!standin.strict) {
        entry.saved = path.join(standin.saveDir, `upload-${conn}-${attempt}-${index}-${path.basename(p.filename) || 'file'}`);
        fs.writeFileSync(entry.saved, p.data);
      }
    }
    standin.log.add(entry);
  });
  for (const message of formFaults(parts, req)) standin.log.add({ kind: 'violation', conn, attempt, message });

  if (owner && fields.user_id !== undefined && fields.user_id !== owner.id) return send(403, { detail: 'Access denied' });
  const file = parts.find((p) => p.name === 'file');
  // The service writes the bytes to their file first; the row naming it commits with the answer.
  let written = null;
  if (standin.store) {
    try {
      written = await standin.store.writeRecording(file ? file.data : Buffer.alloc(0));
    } catch (err) {
      const full = err.code === 'ENOSPC' || err.code === 'EDQUOT';
      return send(full ? 507 : 503, { detail: full ? "The local service's disk is full: the recording was not saved" : 'The local service could not save the recording' });
    }
  }
  const days = fields.retention_days === undefined ? null : Number(fields.retention_days);
  await replyWith(standin, ctx, behaviour, () => {
    const answer = {
      id: crypto.randomUUID(),
      file_path: `audio/${owner?.id ?? fields.user_id ?? 'unknown'}/${fields.transcription_id ?? 'unknown'}.wav`,
      file_size_bytes: file ? file.data.length : 0,
      expires_at: days === null ? null : new Date(Date.now() + days * DAY_MS).toISOString(),
      privacy_mode: fields.privacy_mode === 'true',
    };
    const entry = { ...answer, user_id: owner?.id ?? fields.user_id ?? null, transcription_id: fields.transcription_id ?? null, deleted: false };
    if (written) Object.defineProperty(entry, 'newFile', { value: written, enumerable: false, configurable: true, writable: true });
    else entry.data = file ? file.data : Buffer.alloc(0);
    standin.webData.audio.set(answer.id, entry);
    return answer;
  });
}
