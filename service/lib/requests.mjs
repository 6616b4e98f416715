// The bounds every request to the service is held to before a route sees it: a request target that
// parses, a body no larger than its route takes (counted as it arrives, never buffered past the
// bound), JSON sent as application/json and nested at most 64 deep, forms only where a route takes
// a form, and a note's text no longer than the program pushes.
const MIB = 1024 * 1024;
export const JSON_BODY_LIMIT = MIB;
// The notes routes take a bulk push of notes; each note's text is at most NOTE_CONTENT_LIMIT bytes of
// UTF-8 (the program pushes none longer).
export const NOTES_BODY_LIMIT = 16 * MIB;
export const NOTE_CONTENT_LIMIT = 2 * MIB;
// The program sets no limit on a recording's length; its uploads are 16-bit mono WAV at 16 kHz
// (32,000 bytes a second), so this takes an hour's recording with its form around it.
export const RECORDING_BODY_LIMIT = 3600 * 32000 + MIB;
export const PICTURE_BODY_LIMIT = 8 * MIB;
export const MAX_JSON_DEPTH = 64;

const FORM_ROUTES = new Map([['/storage/audio', RECORDING_BODY_LIMIT], ['/api/community/upload-image', PICTURE_BODY_LIMIT]]);
export const FORM_PATHS = new Set(FORM_ROUTES.keys());
const NOTES_PATH = /^\/api\/notes(\/|$)/;

// The request target as a URL, or null when it is not one (a raw "http://[::1" or the like).
export function parseTarget(target) {
  if (typeof target !== 'string' || !target.startsWith('/')) return null;
  try {
    return new URL(target, 'http://127.0.0.1');
  } catch {
    return null;
  }
}

export function bodyLimit(method, url) {
  if (method === 'POST' && FORM_ROUTES.has(url.pathname)) return FORM_ROUTES.get(url.pathname);
  // The history's bulk push carries 100 records a batch (the pages' PUSH_BATCH), each as long as
  // its dictation: it gets the notes' bound rather than 1 MiB.
  return NOTES_PATH.test(url.pathname) || url.pathname === '/api/transcriptions/sync' ? NOTES_BODY_LIMIT : JSON_BODY_LIMIT;
}

export function readAll(req) {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  return new Promise((resolve, reject) => {
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// The whole body, or null as soon as it is known to pass `limit` bytes (the rest is not read).
export function readLimited(req, limit) {
  const declared = Number(req.headers['content-length']);
  if (Number.isFinite(declared) && declared > limit) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    const onData = (chunk) => {
      size += chunk.length;
      if (size > limit) {
        req.off('data', onData);
        req.pause();
        resolve(null);
        return;
      }
      chunks.push(chunk);
    };
    req.on('data', onData);
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// How deep arrays and objects nest in a JSON text (brackets inside strings do not count).
export function jsonDepth(text) {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // backslash: skip the escaped character
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) deepest = Math.max(deepest, ++depth);
    else if (c === 0x5d || c === 0x7d) depth--;
  }
  return deepest;
}

const mediaType = (req) => String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();

// What is wrong with a request's body, as [status, answer], or null.
export function checkBody(req, url, body) {
  if (body.length === 0) return null;
  const type = mediaType(req);
  if (req.method === 'POST' && FORM_ROUTES.has(url.pathname))
    return type === 'multipart/form-data' ? null : [415, { detail: 'Send the form as multipart/form-data' }];
  if (type !== 'application/json') return [415, { detail: 'Send JSON as application/json' }];
  const text = body.toString('utf8');
  if (jsonDepth(text) > MAX_JSON_DEPTH) return [400, { detail: `JSON nested deeper than ${MAX_JSON_DEPTH} levels` }];
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    return [400, { detail: 'The body is not JSON' }];
  }
  if (NOTES_PATH.test(url.pathname)) {
    const notes = Array.isArray(json?.notes) ? json.notes : [json];
    if (notes.some((n) => typeof n?.content === 'string' && Buffer.byteLength(n.content) > NOTE_CONTENT_LIMIT))
      return [413, { detail: 'Note is too long to sync' }];
  }
  return null;
}
