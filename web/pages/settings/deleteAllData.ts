// "Delete all data": the user's history on this device, their transcriptions on the service and the
// recordings the service stores. It answers what could not be done, so the dialog can say so and the
// user can try again; an empty answer means everything went.
import { deleteAllStoredAudio } from '../../api/storageDeletion';
import { getTranscriptionsClient } from '../../api/transcriptions';
import { clearTranscriptions } from '../../lib/db';

export type DeleteFailure =
  | { kind: 'local' }
  | { kind: 'list' }
  | { kind: 'transcriptions'; failed: number; total: number }
  | { kind: 'storage' };

const PAGE_SIZE = 500;

// Every id of the service's copy, page by page until it says there is no more. A page that comes back
// empty while claiming more ends the listing, so a confused answer cannot keep it going for ever.
async function listAllIds(): Promise<string[]> {
  const client = getTranscriptionsClient();
  const ids: string[] = [];
  for (let offset = 0; ; offset += PAGE_SIZE) {
    const page = await client.listTranscriptions({ limit: PAGE_SIZE, offset });
    const entries = Array.isArray(page?.transcriptions) ? page.transcriptions : [];
    ids.push(...entries.map((entry) => entry.id));
    if (!page?.has_more || entries.length === 0) return ids;
  }
}

export async function deleteAllData(userId: string): Promise<DeleteFailure[]> {
  // The local history first: when it stays, nothing on the service is touched either.
  try {
    await clearTranscriptions(userId);
  } catch (error) {
    console.error('Failed to delete all data:', error);
    return [{ kind: 'local' }];
  }

  let ids: string[];
  try {
    ids = await listAllIds();
  } catch (error) {
    console.error('Failed to delete all data:', error);
    return [{ kind: 'list' }];
  }

  const failures: DeleteFailure[] = [];
  let failed = 0;
  for (const id of ids) {
    try {
      await getTranscriptionsClient().deleteTranscription(id);
    } catch (error) {
      failed++;
      console.warn('[PrivacySettings] Failed to delete a transcription on the server:', error);
    }
  }
  if (failed > 0) failures.push({ kind: 'transcriptions', failed, total: ids.length });

  try {
    await deleteAllStoredAudio(userId);
  } catch (error) {
    console.warn('[PrivacySettings] Failed to delete the stored audio:', error);
    failures.push({ kind: 'storage' });
  }
  return failures;
}
