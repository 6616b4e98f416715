// The service's routes of the privacy settings and the training-data contribution: the deletion of
// all of a user's stored audio and the anonymised submissions, which are kept per user so that a test
// can read exactly what arrived. Both may be scripted like the other web routes
// ("DELETE /storage/user/:id/all", "POST /api/training-data/submit").
import { scriptedRoutes } from './web_api.mjs';

export function privacyApiRoutes(standin) {
  const data = standin.webData;
  return scriptedRoutes(standin, [
    ['DELETE', '/storage/user/:id/all', ({ user, params }) => {
      if (params.id !== user.id) return [403, { detail: 'Access denied' }];
      let deleted = 0;
      for (const [id, file] of data.audio)
        if (file.user_id === user.id) {
          data.audio.delete(id);
          deleted++;
        }
      return [200, { success: true, deleted_count: deleted }];
    }],
    ['POST', '/api/training-data/submit', ({ user, json }) => {
      if (!data.training.has(user.id)) data.training.set(user.id, []);
      data.training.get(user.id).push(json);
      return [200, { success: true, id: `training-${data.training.get(user.id).length}` }];
    }],
  ]);
}
