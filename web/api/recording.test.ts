// The recording area's reading of its failures.
import { describe, expect, it } from 'vitest';
import { RecordingApiError, RecordingClient } from './recording';

describe('RecordingClient failures', () => {
  it.each([
    ['a detail object names its error', 409, JSON.stringify({ detail: { error: 'Recording already finished', id: 'r1' } }), 'Recording already finished', true],
    ['a text detail as the other areas read it', 400, JSON.stringify({ detail: 'Bad chunk' }), 'Bad chunk', false],
    ['a detail object without an error, written back', 500, JSON.stringify({ detail: { code: 7 } }), '{"code":7}', false],
    ['a body that is not JSON', 502, 'gateway down', 'gateway down', false],
  ])('%s', async (_what, status, body, detail, conflict) => {
    const failure = await new RecordingClient({ baseUrl: 'http://127.0.0.1:1' })
      .handleResponse(new Response(body, { status }))
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(RecordingApiError);
    expect((failure as RecordingApiError).message).toBe(`API Error ${status}: ${detail}`);
    expect((failure as RecordingApiError).isConflict).toBe(conflict);
  });
});
