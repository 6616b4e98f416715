// An application's icon beside a dictation: the web site's favicon that context capture stored, else
// the table's icon for the application, else nothing (the name beside it still shows).
import { useState } from 'react';
import { convertFileSrc } from '../../lib/bridge';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { getAppIcon } from './getAppIcon';

export interface AppIconProps {
  appName?: string;
  bundleId?: string;
  // Width and height in pixels.
  size?: number;
  className?: string;
  // A local file path of the captured favicon.
  faviconPath?: string;
}

function faviconAddress(path: string | undefined): string | undefined {
  if (!path) return undefined;
  try {
    return convertFileSrc(path);
  } catch {
    return undefined;
  }
}

export function AppIcon({ appName, bundleId, size = 16, className, faviconPath }: AppIconProps) {
  // Once the favicon failed to load, this icon keeps to the table's for the rest of its life.
  const [faviconFailed, setFaviconFailed] = useState(false);
  const favicon = faviconFailed ? undefined : faviconAddress(faviconPath);
  const source = favicon ?? getAppIcon(appName, bundleId);
  if (!source) return null;
  return (
    <img
      key={source}
      src={source}
      alt={appName || 'App'}
      width={size}
      height={size}
      style={{ width: size, height: size }}
      className={mergeClassNames('inline-block shrink-0 rounded-sm object-contain', className)}
      data-app-icon={favicon ? 'favicon' : 'table'}
      onError={favicon ? () => setFaviconFailed(true) : undefined}
    />
  );
}
