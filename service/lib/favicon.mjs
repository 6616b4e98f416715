// GET /s2/favicons?domain=..&sz=64: the favicon service. The behaviour comes from the scenario's
// "favicon" member: per domain ("domains": { "example.com": {...} }), else per attempt, else the
// default; { status, bytes (body length, default 256), type, redirect (a Location), delayMs,
// hang, close }. A body of N bytes starts with the PNG signature.
import { replyWith } from './http_reply.mjs';

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function faviconBody(bytes) {
  const body = Buffer.alloc(bytes);
  PNG.copy(body, 0, 0, Math.min(bytes, PNG.length));
  return body;
}

export function faviconRoutes(standin) {
  return [
    {
      method: 'GET',
      path: '/s2/favicons',
      handle: async (ctx) => {
        const domain = ctx.url.searchParams.get('domain');
        const { behaviour: byAttempt, spec } = standin.scenarios.next('favicon');
        const behaviour = spec.domains?.[domain] ?? byAttempt;
        if (behaviour.redirect) {
          return replyWith(standin, ctx, { ...behaviour, status: behaviour.status ?? 302,
            headers: { location: behaviour.redirect }, body: '' }, () => '');
        }
        const headers = { 'content-type': behaviour.type ?? 'image/png', ...(behaviour.headers ?? {}) };
        await replyWith(standin, ctx, { ...behaviour, headers }, () => faviconBody(behaviour.bytes ?? 256));
      },
    },
  ];
}
