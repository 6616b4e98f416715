// A page of building blocks for the page tests, served only by the development server the tests
// start; the production build never includes it.
import { createRoot } from 'react-dom/client';
import '../index.css';
import i18n from '../i18n';
import { KeyCapText } from '../components/ui/KeyCapText';

i18n.addResourceBundle('en', 'common', { harness: { hold: 'Hold <kbd>{{hotkey}}</kbd> to dictate' } }, true, false);
const hotkey = new URLSearchParams(location.search).get('hotkey') ?? 'Insert';

createRoot(document.getElementById('root')!).render(
  <p data-testid="hint">
    <KeyCapText i18nKey="harness.hold" values={{ hotkey }} />
  </p>,
);
