import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';

export const SLIDE_PERIOD_MS = 5000;

const icon = (children: ReactNode) => (
  <svg
    viewBox="0 0 24 24"
    width={64}
    height={64}
    fill="none"
    stroke="currentColor"
    strokeWidth={1.5}
    strokeLinecap="round"
    strokeLinejoin="round"
    aria-hidden="true"
  >
    {children}
  </svg>
);

export const featureSlides = [
  {
    id: 'dictation',
    icon: icon(
      <>
        <rect x="9" y="2" width="6" height="12" rx="3" />
        <path d="M5 11a7 7 0 0 0 14 0M12 18v4M8 22h8" />
      </>,
    ),
  },
  {
    id: 'privacy',
    icon: icon(
      <>
        <path d="M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5z" />
        <path d="M9 12l2 2 4-4" />
      </>,
    ),
  },
  {
    id: 'everywhere',
    icon: icon(
      <>
        <circle cx="12" cy="12" r="10" />
        <path d="M2 12h20M12 2a15 15 0 0 1 0 20M12 2a15 15 0 0 0 0 20" />
      </>,
    ),
  },
  {
    id: 'ai',
    icon: icon(
      <>
        <path d="M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z" />
        <path d="M19 2v4M17 4h4M5 17v4M3 19h4" />
      </>,
    ),
  },
] as const;

export function FeatureCarousel() {
  const { t } = useTranslation('common');
  const [current, setCurrent] = useState(0);
  const [paused, setPaused] = useState(false);

  // A dot click changes the slide without touching the running period.
  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => setCurrent((index) => (index + 1) % featureSlides.length), SLIDE_PERIOD_MS);
    return () => clearInterval(timer);
  }, [paused]);

  const slide = featureSlides[current];
  return (
    <div
      data-testid="feature-carousel"
      data-slide={slide.id}
      className="flex h-full flex-col items-center justify-center p-12"
      onMouseEnter={() => setPaused(true)}
      onMouseLeave={() => setPaused(false)}
    >
      <div className="mb-8 text-brand-primary">{slide.icon}</div>
      <div className="max-w-md text-center">
        <h2 className="mb-4 text-2xl font-semibold text-foreground">{t(`auth.carousel.${slide.id}.title`)}</h2>
        <p className="leading-relaxed text-muted-foreground">{t(`auth.carousel.${slide.id}.description`)}</p>
      </div>
      <div className="mt-12 flex gap-2">
        {featureSlides.map((entry, index) => (
          <button
            key={entry.id}
            type="button"
            aria-label={`Go to slide ${index + 1}`}
            aria-current={index === current || undefined}
            onClick={() => setCurrent(index)}
            className={mergeClassNames(
              'h-2 rounded-full transition-all duration-300',
              index === current ? 'w-8 bg-brand-primary' : 'w-2 bg-brand-primary/30 hover:bg-brand-primary/50',
            )}
          />
        ))}
      </div>
    </div>
  );
}
