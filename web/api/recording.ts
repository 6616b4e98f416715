// The service's recording area ("/api/recording/"). The area words its failures in a `detail` object
// whose `error` member is the message; a 409 is a conflict the caller may want to tell apart. The
// home page installs the session's token; until then the stored one is used.
import { ApiClient, ApiError, errorDetail, registerStoredTokenClient, sharedClient, type ClientOptions } from './client';

export class RecordingApiError extends ApiError {
  get isConflict(): boolean {
    return this.status === 409;
  }
}

export class RecordingClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(RecordingApiError, options);
  }

  // `detail.error` when the detail is an object that carries one; the shared reading otherwise.
  protected override async errorDetail(response: Response): Promise<string> {
    try {
      const detail = ((await response.clone().json()) as { detail?: unknown } | null)?.detail;
      const message = (detail as { error?: unknown } | null)?.error;
      if (typeof detail === 'object' && typeof message === 'string' && message !== '') return message;
    } catch {
      // Not JSON: the shared reading gives the text.
    }
    return errorDetail(response);
  }
}

export const getRecordingClient = sharedClient((options) => new RecordingClient(options));
registerStoredTokenClient(() => getRecordingClient());
