// The service's training-data family ("/api/training-data"): contributed transcriptions, already
// anonymised on the device.
import { ApiClient, ApiError, registerStoredTokenClient, sharedClient, type ClientOptions } from './client';

export interface TrainingSubmission {
  rawText?: string;
  formattedText?: string;
  editedText?: string;
  language?: string;
  piiTypesFound: string[];
  replacementCount: number;
  appVersion: string;
}

export class TrainingApiError extends ApiError {}

export class TrainingClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(TrainingApiError, options);
  }

  submitAnonymizedData(body: TrainingSubmission): Promise<unknown> {
    return this.call('POST', '/api/training-data/submit', { body });
  }
}

export const getTrainingClient = sharedClient((options) => new TrainingClient(options));
registerStoredTokenClient(() => getTrainingClient());
