// Which pages may read the service's answers. The program's pages come from its app scheme
// (origin "app://localhost"); the stand-in also serves the page tests' development server on this
// machine. A request marked by the service with `pageOrigins` gets CORS headers for those origins
// only, and none for any other.
const APP_ORIGIN = 'app://localhost';
export const PAGE_ORIGINS = [APP_ORIGIN];

export function allowedOrigin(origin, req) {
  if (req?.pageOrigins) return req.pageOrigins.includes(origin);
  return origin === APP_ORIGIN || /^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin ?? '');
}

export function webCors(req) {
  const origin = req.headers.origin;
  return allowedOrigin(origin, req) ? { 'access-control-allow-origin': origin, vary: 'Origin' } : {};
}
