// Only while the page is driven by WebDriver (the end-to-end tests start the program with
// --automation): operations that no finished page offers yet are reachable under
// window.__voxlaneAutomation, so the tests drive the real code path rather than a copy of it. An
// ordinary run exposes nothing.
declare global {
  interface Window {
    __voxlaneAutomation?: Record<string, unknown>;
  }
}

export function exposeToAutomation(name: string, value: unknown): () => void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return () => {};
  const hooks = (window.__voxlaneAutomation ??= {});
  hooks[name] = value;
  return () => {
    if (hooks[name] === value) delete hooks[name];
  };
}
