// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { beforeAll, describe, expect, it } from 'vitest';
import i18n from '../../i18n';
import { KeyCapText } from './KeyCapText';

beforeAll(() => {
  i18n.addResourceBundle('en', 'common', { fixture: { hold: 'Hold <kbd>{{hotkey}}</kbd> and speak' } }, true, false);
});

describe('KeyCapText', () => {
  it.each([
    { hotkey: 'Insert', caps: ['Insert'], text: 'Hold Insert and speak' },
    { hotkey: '<b>x</b>', caps: ['<b>x</b>'], text: 'Hold <b>x</b> and speak' },
    { hotkey: 'A & B "quoted"', caps: ['A & B "quoted"'], text: 'Hold A & B "quoted" and speak' },
  ])('with $hotkey shows caps $caps', ({ hotkey, caps, text }) => {
    const { container } = render(<KeyCapText i18nKey="fixture.hold" values={{ hotkey }} />);
    expect([...container.querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(caps);
    expect(container.textContent).toBe(text);
    expect(container.querySelector('b')).toBeNull();
  });
});
