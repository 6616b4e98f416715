// A finished or edited transcription, contributed for training unless the user turned it off: the
// texts are anonymised here and only the stand-ins leave the device.
import { getTrainingClient, type TrainingSubmission } from '../../api/training';
import { appVersion } from '../appVersion';
import { PRIVACY_SETTINGS_KEY } from '../settingsRecords';
import { anonymizeFields, resetReplacementCache } from './anonymizer';

// On unless the local copy says exactly false: a missing record, a missing field or a text that is
// not JSON all count as consent, as the privacy page promises.
export function contributionAllowed(): boolean {
  let text: string | null;
  try {
    text = localStorage.getItem(PRIVACY_SETTINGS_KEY);
  } catch {
    return true;
  }
  if (text === null) return true;
  try {
    return (JSON.parse(text) as { contributeTrainingData?: unknown } | null)?.contributeTrainingData !== false;
  } catch {
    return true;
  }
}

// Nothing (and nothing sent) when contribution is off; the service's answer otherwise. Failures reach
// the caller, which ignores them: nothing is retried or kept.
export async function submitTrainingData(
  rawText: string,
  formattedText: string,
  editedText?: string,
  language?: string,
): Promise<unknown> {
  if (!contributionAllowed()) return undefined;
  resetReplacementCache();
  const { anonymized, piiTypesFound, totalReplacementCount } = anonymizeFields({ rawText, formattedText, editedText });
  const body: TrainingSubmission = {
    rawText: anonymized.rawText,
    formattedText: anonymized.formattedText,
    ...(anonymized.editedText !== undefined ? { editedText: anonymized.editedText } : {}),
    ...(language ? { language } : {}),
    piiTypesFound,
    replacementCount: totalReplacementCount,
    appVersion: await appVersion(),
  };
  return getTrainingClient().submitAnonymizedData(body);
}
