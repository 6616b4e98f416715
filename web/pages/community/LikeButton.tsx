// The heart of an entry with its like count. A like (not an unlike) pops the heart, splashes a dot
// behind it and sends hearts up from the button; the fill and the count follow the service's
// answer as the provider writes it.
import { Heart } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { useCommunity } from '../../providers/CommunityProvider';
import { planHearts, type FloatingHeart } from './floatingHearts';
import './community.css';

const SPLASH_MS = 400;

export interface LikeButtonProps {
  entryId: string;
  liked: boolean;
  count: number;
  size?: 'sm' | 'md';
}

export function LikeButton({ entryId, liked, count, size = 'sm' }: LikeButtonProps) {
  const { toggleLike } = useCommunity();
  const [popping, setPopping] = useState(false);
  const [splash, setSplash] = useState(0);
  const [hearts, setHearts] = useState<FloatingHeart[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const later = (ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  };

  const click = (event: MouseEvent<HTMLButtonElement>) => {
    if (!liked) {
      setPopping(true);
      setSplash((n) => n + 1);
      later(SPLASH_MS, () => setSplash(0));
      const box = event.currentTarget.getBoundingClientRect();
      for (const heart of planHearts(box.left + box.width / 2, box.top + box.height / 2)) {
        later(heart.addAtMs, () => setHearts((shown) => [...shown, heart]));
        later(heart.removeAtMs, () => setHearts((shown) => shown.filter((h) => h.id !== heart.id)));
      }
    }
    toggleLike(entryId).catch((error) => console.warn('[Community] Like failed:', error));
  };

  const small = size === 'sm';
  return (
    <button
      type="button"
      onClick={click}
      data-like-button={entryId}
      data-liked={liked}
      aria-pressed={liked}
      className={mergeClassNames(
        'group relative inline-flex shrink-0 items-center gap-1 rounded-full px-2 py-0.5 transition-colors hover:bg-muted',
        small ? 'text-[10px]' : 'text-sm',
        liked ? 'text-red-500' : 'text-muted-foreground hover:text-red-500',
      )}
    >
      <span className="relative inline-flex">
        {splash > 0 && (
          <span key={splash} data-like-splash="" className="community-like-splash absolute inset-0 rounded-full bg-red-500" />
        )}
        <Heart
          data-like-heart=""
          onAnimationEnd={() => setPopping(false)}
          className={mergeClassNames('relative', small ? 'h-3 w-3' : 'h-3.5 w-3.5', popping && 'community-like-pop')}
          fill={liked ? 'currentColor' : 'none'}
        />
      </span>
      <span data-like-count="">{count}</span>
      {hearts.length > 0 &&
        createPortal(
          <div data-hearts-layer="" className="pointer-events-none fixed inset-0 z-[9999] overflow-hidden">
            {hearts.map((heart) => (
              <Heart
                key={heart.id}
                data-floating-heart=""
                className="community-heart absolute"
                fill={heart.colour}
                stroke={heart.colour}
                style={
                  {
                    left: heart.x,
                    top: heart.y,
                    width: heart.size,
                    height: heart.size,
                    animationDuration: `${heart.durationMs}ms`,
                    '--heart-travel': `${heart.travel}px`,
                    '--heart-drift': `${heart.drift}px`,
                    '--heart-wobble': `${heart.wobble}deg`,
                  } as React.CSSProperties
                }
              />
            ))}
          </div>,
          document.body,
        )}
    </button>
  );
}
