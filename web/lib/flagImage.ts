// The flag pictures of the language lists are static files named by the lower-case country code.
export function flagImagePath(flag: string): string {
  return `/images/flags/${flag.toLowerCase()}.png`;
}
