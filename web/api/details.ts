// The service families word their error bodies slightly differently; these are the readings of the
// detail that differ from the shared one (errorDetail of the service client).

async function readText(response: Response): Promise<string | undefined> {
  try {
    return await response.text();
  } catch {
    return undefined;
  }
}

function parsed(text: string): { value: unknown } | undefined {
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    return undefined;
  }
}

// The transcriptions family: an object or list body gives its `detail` when that is text, else the
// whole body as JSON text; any other body (not JSON, or a bare JSON value) gives its raw text.
export async function textDetailOrBody(response: Response): Promise<string> {
  const text = await readText(response);
  if (text === undefined) return 'Unknown error';
  const body = parsed(text)?.value;
  if (typeof body !== 'object' || body === null) return text;
  const detail = (body as { detail?: unknown }).detail;
  return typeof detail === 'string' ? detail : JSON.stringify(body);
}

// The community family: a JSON body's `detail` whenever it has one (even empty), else the whole body
// as JSON text; a body that is not JSON gives its text (nothing for an empty one).
export async function anyDetailOrBody(response: Response): Promise<string> {
  const text = await readText(response);
  if (text === undefined) return 'Unknown error';
  const json = parsed(text);
  if (!json) return text;
  const detail = (json.value as { detail?: unknown } | null)?.detail;
  if (detail === undefined || detail === null) return JSON.stringify(json.value);
  return typeof detail === 'string' ? detail : JSON.stringify(detail);
}

// Query values as the service families expect them: texts only when not empty, numbers always.
export function queryOf(
  values: Record<string, string | number | undefined | null>,
): Record<string, string | number | undefined> {
  return Object.fromEntries(
    Object.entries(values).map(([k, v]) => [k, v === '' || v === null ? undefined : v]),
  );
}
