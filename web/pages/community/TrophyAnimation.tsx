// One trophy animation of "/animations/", fetched when it is shown and drawn by the vector player;
// a file that fails to load leaves its place empty.
import { useEffect, useRef } from 'react';
import { TROPHY_FILES } from './display';
import { playTrophy } from './trophyPlayer';

export interface TrophyAnimationProps {
  position: number;
  loop?: boolean;
  className?: string;
  style?: React.CSSProperties;
}

export function TrophyAnimation({ position, loop = false, className, style }: TrophyAnimationProps) {
  const box = useRef<HTMLDivElement>(null);
  const file = TROPHY_FILES[position];

  useEffect(() => {
    if (!file) return;
    let live = true;
    let stop = () => {};
    void (async () => {
      try {
        const response = await fetch(file);
        if (!response.ok) return;
        const animationData: unknown = await response.json();
        if (!live || !box.current) return;
        const container = box.current;
        const animation = await playTrophy(container, animationData, loop);
        if (!live) return animation.destroy();
        container.dataset.loaded = file;
        stop = () => animation.destroy();
      } catch (error) {
        console.warn('[Community] Trophy animation not loaded:', file, error);
      }
    })();
    return () => {
      live = false;
      stop();
    };
  }, [file, loop]);

  return <div ref={box} data-trophy-animation={position} className={className} style={style} />;
}
