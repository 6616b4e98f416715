// Reloads the page at the address shown; the framework serves the entry page for every app path.
export function reloadPage(): void {
  window.location.reload();
}
