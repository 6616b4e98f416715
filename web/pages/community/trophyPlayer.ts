// The vector player for the trophy animations, loaded on first use. The light build draws SVG and
// evaluates no expressions, which the files do not use.
import type { AnimationItem } from 'lottie-web';

export async function playTrophy(container: Element, animationData: unknown, loop: boolean): Promise<AnimationItem> {
  const { default: player } = await import('lottie-web/build/player/lottie_light');
  return player.loadAnimation({ container, renderer: 'svg', loop, autoplay: true, animationData });
}
