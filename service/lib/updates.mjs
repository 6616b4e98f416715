// The program's update feed, GET /api/updates/{channel}/{platform}/{version}, and the service's
// announcement of the newest release on every answer.
//
// The feed's behaviour comes from the scenario's "updates" member per attempt: the default answers
// 204 (nothing newer); { "status": 200, "body": { "version": ..., "url": ..., "signature": ... } }
// offers a release. The request, with its X-Update-Channel header, is in the log as any other.
//
// "latestAppVersion": "2.25.0" at the top of a scenario adds X-Latest-App-Version with that text
// to every answer outside the control API, and exposes it to pages of other origins.
import { replyWith } from './http_reply.mjs';

export const LATEST_VERSION_HEADER = 'X-Latest-App-Version';

export function announceLatestVersion(scenario, res) {
  const version = scenario?.latestAppVersion;
  if (typeof version !== 'string') return;
  res.setHeader(LATEST_VERSION_HEADER, version);
  res.setHeader('Access-Control-Expose-Headers', LATEST_VERSION_HEADER);
}

export function updateRoutes(standin) {
  return [
    {
      method: 'GET',
      path: /^\/api\/updates\/[^/]+\/[^/]+\/[^/]+$/,
      handle: async (ctx) => {
        const { behaviour } = standin.scenarios.next('updates');
        await replyWith(standin, ctx, { status: 204, body: '', ...behaviour }, () => '');
      },
    },
  ];
}
