import {
  BAR_WIDTH,
  LOGO_PRIMARY,
  MARK_BARS,
  MARK_CANVAS,
  WORDMARK_CANVAS,
  WORDMARK_LETTERS,
  WORDMARK_MARK_SCALE,
  WORDMARK_TEXT_TRANSFORM,
} from './logoDrawing';

export type LogoVariant = 'auto' | 'primary' | 'white' | 'black';

const colours: Record<LogoVariant, string> = {
  auto: 'currentColor',
  primary: LOGO_PRIMARY,
  white: '#FFFFFF',
  black: '#000000',
};

function Bars() {
  return MARK_BARS.map((bar, index) => (
    <rect key={index} x={bar.x} y={bar.y} width={BAR_WIDTH} height={bar.height} rx={BAR_WIDTH / 2} />
  ));
}

export function LogoMark({ size = 32, variant = 'auto' }: { size?: number; variant?: LogoVariant }) {
  return (
    <svg
      role="img"
      aria-label="Voxlane"
      width={size}
      height={size}
      viewBox={`0 0 ${MARK_CANVAS} ${MARK_CANVAS}`}
      fill={colours[variant]}
    >
      <Bars />
    </svg>
  );
}

export function LogoWordmark({ height = 32, variant = 'auto' }: { height?: number; variant?: LogoVariant }) {
  const { width: canvasWidth, height: canvasHeight } = WORDMARK_CANVAS;
  return (
    <svg
      role="img"
      aria-label="Voxlane"
      width={Math.round((height * canvasWidth) / canvasHeight)}
      height={height}
      viewBox={`0 0 ${canvasWidth} ${canvasHeight}`}
      fill={colours[variant]}
    >
      <g transform={`scale(${WORDMARK_MARK_SCALE})`}>
        <Bars />
      </g>
      <g transform={WORDMARK_TEXT_TRANSFORM}>
        {WORDMARK_LETTERS.map((letter, index) => (
          <path key={index} transform={`translate(${letter.x} 0)`} d={letter.d} />
        ))}
      </g>
    </svg>
  );
}
