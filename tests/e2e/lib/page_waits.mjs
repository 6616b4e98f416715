// Waits on the real program's pages through a driver session (driver.mjs), for the tests of the web
// interface on the program. A file starts a session per case, so the waits take a function that gives
// the current one:
//
//   let s;
//   const { waitFor, pathIs, pageShown, shown, type } = pageWaits(() => s);
//
// Every wait has a bound and names what it waited for when it fails.
export function pageWaits(session) {
  // Until `condition()` holds.
  const waitFor = (condition, what, timeout = 30000) =>
    session().browser.waitUntil(condition, { timeout, interval: 100, timeoutMsg: `timed out waiting for ${what}` });
  // Until the window's page has this path.
  const pathIs = (wanted) => waitFor(async () => new URL(await session().browser.getUrl()).pathname === wanted, `the page ${wanted}`);
  // Until the screen of this name (its data-page) is in the page.
  const pageShown = (name) =>
    waitFor(() => session().execute((n) => document.querySelector(`[data-page="${n}"]`) !== null, name), `the ${name} page`);
  // Until the element is displayed; resolves with it.
  const shown = async (selector) => {
    const element = await session().browser.$(selector);
    await element.waitForDisplayed({ timeout: 30000 });
    return element;
  };
  // Types the text into the element once it is displayed.
  const type = async (selector, text) => (await shown(selector)).addValue(text);
  return { waitFor, pathIs, pageShown, shown, type };
}
