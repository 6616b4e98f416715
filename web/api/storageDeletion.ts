// DELETE "/storage/user/{id}/all": every recording the service keeps for the user. Only the bearer
// header goes with it (no client identification), built from the session's current access token at
// each attempt, so that the repeat after the shared refresh carries the new one.
import { ApiError, errorDetail, getApiBaseUrl, pathSegment, refreshOnce, sessionAccessToken } from './client';
import { platformFetch } from './platformFetch';

export class StorageDeletionError extends ApiError {}

export async function deleteAllStoredAudio(userId: string): Promise<void> {
  const send = async () => {
    const token = await sessionAccessToken();
    return platformFetch(`${getApiBaseUrl()}/storage/user/${pathSegment(userId)}/all`, {
      method: 'DELETE',
      headers: token ? { Authorization: `Bearer ${token}` } : {},
    });
  };
  let response = await send();
  if (response.status === 401 && (await refreshOnce())) response = await send();
  if (!response.ok) throw new StorageDeletionError(response.status, await errorDetail(response));
}
