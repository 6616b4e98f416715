// POST /storage/audio: the multipart upload of a recording. Each part is logged in order (name,
// file name, type, length, a text part's value, a file's SHA-256 and saved copy); the reply
// comes from the attempt's behaviour, by default an AudioUploadResponse built from the request.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { replyWith } from './http_reply.mjs';
import { boundaryOf, parseMultipart } from './multipart.mjs';

const EXPECTED = ['user_id', 'transcription_id', 'audio_duration_ms', 'privacy_mode', 'retention_days', 'file'];
const DAY_MS = 86_400_000;

export function uploadRoutes(standin) {
  return [{ method: 'POST', path: '/storage/audio', handle: (ctx) => upload(standin, ctx) }];
}

// What is wrong with the form as the program sends it, one text per fault.
function formFaults(parts, req) {
  const faults = [];
  const names = parts.map((p) => p.name);
  const expected = EXPECTED.filter((n) => n !== 'retention_days' || names.includes('retention_days'));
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
      entry.saved = path.join(standin.saveDir, `upload-${conn}-${attempt}-${index}-${path.basename(p.filename) || 'file'}`);
      fs.writeFileSync(entry.saved, p.data);
    }
    standin.log.add(entry);
  });
  for (const message of formFaults(parts, req)) standin.log.add({ kind: 'violation', conn, attempt, message });

  const file = parts.find((p) => p.name === 'file');
  const days = fields.retention_days === undefined ? null : Number(fields.retention_days);
  await replyWith(standin, ctx, behaviour, () => ({
    id: crypto.randomUUID(),
    file_path: `audio/${fields.user_id ?? 'unknown'}/${fields.transcription_id ?? 'unknown'}.wav`,
    file_size_bytes: file ? file.data.length : 0,
    expires_at: days === null ? null : new Date(Date.now() + days * DAY_MS).toISOString(),
    privacy_mode: fields.privacy_mode === 'true',
  }));
}
