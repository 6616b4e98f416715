// The service for unit tests, behind the one platform fetch: answers by "METHOD /path", records what
// arrived (with the Authorization header as it was sent), and goes offline on demand.
import { wrapPlatformFetch } from '../api/platformFetch';

export interface Arrived {
  method: string;
  path: string;
  // The query as sent, "?a=1" or "".
  query: string;
  authorization: string | null;
  body: unknown;
  // When it arrived, by the (possibly fake) clock.
  at: number;
}

type Answer = Response | Promise<Response>;
type Handler = (request: Arrived) => Answer;

export const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });

export class FakeService {
  arrived: Arrived[] = [];
  offline = false;
  private handlers = new Map<string, Handler>();
  private unwrap: () => void;

  constructor() {
    this.unwrap = wrapPlatformFetch(() => async (input, init) => {
      const url = new URL(input);
      const headers = new Headers(init?.headers);
      const request: Arrived = {
        method: init?.method ?? 'GET',
        path: url.pathname,
        query: url.search,
        authorization: headers.get('authorization'),
        body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined,
        at: Date.now(),
      };
      this.arrived.push(request);
      if (this.offline) throw new TypeError('Failed to fetch');
      const handler = this.handlers.get(`${request.method} ${request.path}`);
      return handler ? handler(request) : json(404, { detail: 'Not Found' });
    });
  }

  on(route: string, handler: Handler | Response) {
    this.handlers.set(route, typeof handler === 'function' ? handler : () => handler.clone());
    return this;
  }

  count(route: string) {
    return this.arrived.filter((r) => `${r.method} ${r.path}` === route).length;
  }

  stop() {
    this.unwrap();
  }
}

// A promise settled from outside: holds an answer back until the test lets it go.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
