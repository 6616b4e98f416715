// 1 when `a` is newer than `b`, -1 when older, 0 when equal. Parts are compared as numbers up to the
// longer length; a missing part or one that is not a number (a pre-release suffix) counts as 0.
export function compareVersions(a: string, b: string): number {
  const parts = (version: string) => version.split('.').map((part) => Number(part));
  const left = parts(a);
  const right = parts(b);
  for (let index = 0; index < Math.max(left.length, right.length); index++) {
    const x = Number.isFinite(left[index]) ? left[index] : 0;
    const y = Number.isFinite(right[index]) ? right[index] : 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}
