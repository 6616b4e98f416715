import { describe, expect, it } from 'vitest';
import { mergeClassNames } from './mergeClassNames';

describe('mergeClassNames', () => {
  it.each([
    { values: ['px-5 py-2', 'px-3'], merged: 'py-2 px-3' },
    { values: ['p-4', 'pl-2'], merged: 'p-4 pl-2' },
    { values: ['pl-2', 'p-4'], merged: 'p-4' },
    { values: ['text-sm text-muted-foreground', 'text-destructive'], merged: 'text-sm text-destructive' },
    { values: ['rounded-full', undefined, null, false, 'rounded-lg'], merged: 'rounded-lg' },
    { values: [['a', ['b']], { c: true, d: false }], merged: 'a b c' },
    { values: ['bg-brand-primary', 'bg-background'], merged: 'bg-background' },
  ])('$values -> $merged', ({ values, merged }) => {
    expect(mergeClassNames(...values)).toBe(merged);
  });
});
