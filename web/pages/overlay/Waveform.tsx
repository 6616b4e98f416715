import { type CSSProperties, useMemo, useRef } from 'react';

export interface WaveformProps {
  level: number;
  barCount: number;
  frozen: boolean;
  height: number;
}

interface BarShape {
  factor: number;
  delay: string;
}

const GOLDEN_RATIO = 1.618033988749;
// Hysteresis: a level above this wakes the meter, one below SILENT_BELOW puts it to sleep.
const ACTIVE_ABOVE = 0.03;
const SILENT_BELOW = 0.005;

// Taller in the middle, shorter at the edges; the delays spread the idle wave over the bars.
export function barShapes(count: number): BarShape[] {
  const centre = (count - 1) / 2;
  return Array.from({ length: count }, (_, i) => {
    const distance = centre === 0 ? 0 : Math.abs(i - centre) / centre;
    return { factor: 1 - 0.75 * distance * distance, delay: `${-((i * GOLDEN_RATIO) % 1)}s` };
  });
}

// The level meter. A level update changes only --audio-scale on the row and, when the meter wakes or
// falls silent, one class on each bar; the bars themselves are built once per count and state.
export function Waveform({ level, barCount, frozen, height }: WaveformProps) {
  const active = useRef(false);
  if (level > ACTIVE_ABOVE) active.current = true;
  else if (level < SILENT_BELOW) active.current = false;
  const mode = frozen ? 'frozen' : active.current ? 'active' : 'silent';

  const shapes = useMemo(() => barShapes(barCount), [barCount]);
  const bars = useMemo(
    () =>
      shapes.map((shape, i) => (
        <span
          key={i}
          data-testid="waveform-bar"
          className={`voxlane-waveform-bar voxlane-waveform-${mode}`}
          style={
            {
              '--bar-height-scale': shape.factor,
              animationDelay: mode === 'active' ? shape.delay : undefined,
            } as CSSProperties
          }
        />
      )),
    [shapes, mode],
  );

  return (
    <div
      data-testid="waveform"
      className="flex items-center justify-center gap-[2px]"
      style={{ height, '--audio-scale': frozen ? 1 : 4 * level } as CSSProperties}
    >
      {bars}
    </div>
  );
}
