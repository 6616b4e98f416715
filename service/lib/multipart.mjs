// A strict reader of multipart/form-data bodies: the parts in order, with their headers.

export function boundaryOf(contentType) {
  const m = /^multipart\/form-data;\s*boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType ?? '');
  return m ? m[1] ?? m[2] : null;
}

// Returns [{ name, filename, type, data }] or throws with what is wrong.
export function parseMultipart(body, boundary) {
  const delimiter = Buffer.from(`--${boundary}`);
  let pos = body.indexOf(delimiter);
  if (pos !== 0) throw new Error('the body does not start with the boundary');
  const parts = [];
  for (;;) {
    pos += delimiter.length;
    if (body.subarray(pos, pos + 2).toString() === '--') return parts;
    if (body.subarray(pos, pos + 2).toString() !== '\r\n') throw new Error('no line break after a boundary');
    pos += 2;
    const headerEnd = body.indexOf('\r\n\r\n', pos);
    if (headerEnd < 0) throw new Error('a part without the end of its headers');
    const headers = {};
    for (const line of body.subarray(pos, headerEnd).toString('utf8').split('\r\n')) {
      const colon = line.indexOf(':');
      if (colon < 0) throw new Error(`a bad part header: ${line}`);
      headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next < 0) throw new Error('a part without a closing boundary');
    const disposition = headers['content-disposition'] ?? '';
    const param = (key) => {
      const m = new RegExp(`;\\s*${key}="((?:[^"\\\\]|\\\\.)*)"`, 'i').exec(disposition);
      return m ? m[1].replace(/\\(.)/g, '$1') : null;
    };
    if (!/^form-data\b/i.test(disposition)) throw new Error('a part without Content-Disposition: form-data');
    parts.push({
      name: param('name'),
      filename: param('filename'),
      type: headers['content-type'] ?? null,
      data: body.subarray(headerEnd + 4, next),
    });
    pos = next + 2;
  }
}
