// The one fetch every service call goes through, "/auth" included, so that a wrapper (the update
// check reads a response header of every answer) sees them all.
type Fetch = (input: string, init?: RequestInit) => Promise<Response>;
type FetchWrapper = (next: Fetch) => Fetch;

const systemFetch: Fetch = (input, init) => globalThis.fetch(input, init);
let current: Fetch = systemFetch;

export function platformFetch(input: string, init?: RequestInit): Promise<Response> {
  return current(input, init);
}

// Puts `wrapper` around the fetch in use; the returned function takes it off again.
export function wrapPlatformFetch(wrapper: FetchWrapper): () => void {
  const previous = current;
  current = wrapper(previous);
  return () => {
    current = previous;
  };
}
