// The "/api/onboarding" family: the user's onboarding status, the survey, the training-data consent,
// the dictation languages, step completion and skipping.
import { ApiClient, ApiError, registerStoredTokenClient, sharedClient, type ClientOptions } from './client';

// As the service answers it; the interface relies on `completed` and `current_step` only.
export interface OnboardingStatus {
  completed?: boolean;
  current_step?: number;
  [field: string]: unknown;
}

// Built by the survey page and sent unchanged.
export interface SurveyRecord {
  discovery_source: string | null;
  discovery_source_detail: string | null;
  profession: string;
  typing_apps: string[];
}

export class OnboardingApiError extends ApiError {}

export class OnboardingClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(OnboardingApiError, options);
  }

  getStatus(): Promise<OnboardingStatus> {
    return this.call('GET', '/api/onboarding/status');
  }

  saveSurvey(survey: SurveyRecord): Promise<unknown> {
    return this.call('POST', '/api/onboarding/survey', { body: survey });
  }

  savePrivacyConsent(consent: boolean): Promise<unknown> {
    return this.call('POST', '/api/onboarding/privacy-consent', { body: { training_data_consent: consent } });
  }

  // `auto_detect` goes out only when the caller gives it.
  saveLanguages(preferredLanguages: string[], autoDetect?: boolean): Promise<unknown> {
    const body: { preferred_languages: string[]; auto_detect?: boolean } = { preferred_languages: preferredLanguages };
    if (autoDetect !== undefined) body.auto_detect = autoDetect;
    return this.call('POST', '/api/onboarding/languages', { body });
  }

  complete(step?: number): Promise<unknown> {
    return this.call('POST', '/api/onboarding/complete', { body: step === undefined ? {} : { step } });
  }

  // No body; the JSON content type still goes out with the common headers.
  skip(): Promise<unknown> {
    return this.call('POST', '/api/onboarding/skip');
  }
}

export const getOnboardingClient = sharedClient((options?: ClientOptions) => new OnboardingClient(options));
registerStoredTokenClient(() => getOnboardingClient());
