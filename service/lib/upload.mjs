// POST /storage/audio: the multipart upload of a recording. Each part is logged in order (name,
// file name, type, length, a text part's value, a file's SHA-256 and saved copy); the reply
// comes from the attempt's behaviour, by default an AudioUploadResponse built from the request.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { replyWith } from './http_reply.mjs';
import { boundaryOf, parseMultipart } from './multipart.mjs';
import { webCors } from './web_api.mjs';

const EXPECTED = ['user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode', 'retention_days', 'file'];
// The web interface's form puts the file first and leaves out what it does not have.
const WEB_EXPECTED = ['file', 'user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode'];
const WEB_OPTIONAL = ['transcription_id', 'audio_duration_ms'];
const DAY_MS = 86_400_000;

export function uploadRoutes(standin) {
  const file = (ctx) => /^\/storage\/audio\/([^/]+)/.exec(ctx.url.pathname)[1];
  return [
    { method: 'POST', path: '/storage/audio', handle: (ctx) => upload(standin, withCors(ctx)) },
    { method: 'GET', path: /^\/storage\/audio\/[^/]+$/, handle: (ctx) => audioInfo(standin, withCors(ctx), file(ctx)) },
    { method: 'GET', path: /^\/storage\/audio\/[^/]+\/download$/, handle: (ctx) => audioDownload(standin, withCors(ctx), file(ctx)) },
    { method: 'DELETE', path: /^\/storage\/audio\/[^/]+$/, handle: (ctx) => audioDelete(standin, withCors(ctx), file(ctx)) },
  ];
}

const withCors = (ctx) => ({ ...ctx, send: (status, payload, headers = {}) => ctx.send(status, payload, { ...webCors(ctx.req), ...headers }) });

// A stored file by its id or by its transcription's id (the web interface asks by the last segment
// of the stored path, which is the transcription's id).
function storedFile(standin, fileId) {
  const files = standin.webData.audio;
  return files.get(fileId) ?? [...files.values()].find((f) => f.transcription_id === fileId) ?? null;
}

function audioInfo(standin, ctx, fileId) {
  const { behaviour } = standin.scenarios.next('audio-info');
  const stored = storedFile(standin, fileId);
  return replyWith(standin, ctx, behaviour.status || behaviour.body || behaviour.hang || behaviour.close ? behaviour : { ...behaviour, ...(stored ? {} : { status: 404, body: { detail: 'Audio file not found' } }) }, () => ({
    id: stored.id, file_path: stored.file_path, file_size_bytes: stored.data.length, expires_at: stored.expires_at,
    is_expired: stored.expires_at !== null && Date.parse(stored.expires_at) <= Date.now(), is_deleted: stored.deleted,
  }));
}

// Download and delete name the owner in the query; another user's file is refused.
function ownerFault(stored, ctx) {
  if (!stored || stored.deleted) return [404, { detail: 'Audio file not found' }];
  if (ctx.url.searchParams.get('user_id') !== stored.user_id) return [403, { detail: 'Access denied' }];
  return null;
}

function audioDownload(standin, ctx, fileId) {
  const { behaviour } = standin.scenarios.next('audio-download');
  const stored = storedFile(standin, fileId);
  const fault = ownerFault(stored, ctx);
  if (fault && !('status' in behaviour)) return replyWith(standin, ctx, { ...behaviour, status: fault[0], body: fault[1] }, () => ({}));
  if ('status' in behaviour || behaviour.hang || behaviour.close) return replyWith(standin, ctx, behaviour, () => stored?.data ?? Buffer.alloc(0));
  return replyWith(standin, ctx, { ...behaviour, headers: { 'content-type': 'audio/wav' } }, () => stored.data);
}

function audioDelete(standin, ctx, fileId) {
  const { behaviour } = standin.scenarios.next('audio-delete');
  const stored = storedFile(standin, fileId);
  const fault = ownerFault(stored, ctx);
  if (fault && !('status' in behaviour)) return replyWith(standin, ctx, { ...behaviour, status: fault[0], body: fault[1] }, () => ({}));
  return replyWith(standin, ctx, behaviour, () => {
    if (stored) stored.deleted = true;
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

async function upload(standin, ctx) {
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
      if (!standin.localState) {
        entry.saved = path.join(standin.saveDir, `upload-${conn}-${attempt}-${index}-${path.basename(p.filename) || 'file'}`);
        fs.writeFileSync(entry.saved, p.data);
      }
    }
    standin.log.add(entry);
  });
  for (const message of formFaults(parts, req)) standin.log.add({ kind: 'violation', conn, attempt, message });

  const file = parts.find((p) => p.name === 'file');
  const days = fields.retention_days === undefined ? null : Number(fields.retention_days);
  await replyWith(standin, ctx, behaviour, () => {
    const answer = {
      id: crypto.randomUUID(),
      file_path: `audio/${fields.user_id ?? 'unknown'}/${fields.transcription_id ?? 'unknown'}.wav`,
      file_size_bytes: file ? file.data.length : 0,
      expires_at: days === null ? null : new Date(Date.now() + days * DAY_MS).toISOString(),
      privacy_mode: fields.privacy_mode === 'true',
    };
    standin.webData.audio.set(answer.id, {
      ...answer, user_id: fields.user_id ?? null, transcription_id: fields.transcription_id ?? null,
      data: file ? file.data : Buffer.alloc(0), deleted: false,
    });
    return answer;
  });
}
