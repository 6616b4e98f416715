// The minimal form of the transcriptions client that the home page loads for the immediate deletion
// of a text: the built-in service address, the stored session token read per request, no client
// identification and no refresh on 401.
import { API_BASE_URL, errorDetail, sharedClient, storedAccessToken, type ClientOptions } from './client';
import { TranscriptionsApiError, TranscriptionsClient as SharedTranscriptionsClient } from './transcriptions';

export { TranscriptionsApiError };

export class TranscriptionsClient extends SharedTranscriptionsClient {
  constructor(options: ClientOptions = {}) {
    super({ baseUrl: options.baseUrl ?? API_BASE_URL, getAccessToken: options.getAccessToken ?? storedAccessToken });
  }

  override async getHeaders(teamId?: string): Promise<Record<string, string>> {
    const headers = await super.getHeaders(teamId);
    delete headers['X-Voxlane-Client'];
    return headers;
  }

  override async request<T>(send: () => Promise<Response>, emptyOk = false): Promise<T> {
    return this.handleResponse<T>(await send(), emptyOk);
  }

  // The shared reading of the detail: a non-empty `detail`, else the JSON body, else the raw text.
  protected override errorDetail(response: Response): Promise<string> {
    return errorDetail(response);
  }
}

export const getTranscriptionsClient = sharedClient((options) => new TranscriptionsClient(options));
