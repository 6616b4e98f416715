import { useEffect, useRef, useState } from 'react';
import { levelRedraws, levelTarget, smoothLevel } from './micLevel';

// The microphone's level while `active`: the chosen input (or the default one when none is chosen)
// through an analyser, smoothed every animation frame. The level given (and so the page's render)
// changes only when the meter would look different (`levelRedraws`), not every frame. Restarts from 0
// when the device changes or it becomes active again; stops the capture when it stops being active.
// A microphone that cannot be opened leaves the level where it is.
export function useMicLevel(active: boolean, deviceId: string, onCapturing?: () => void): number {
  const [level, setLevel] = useState(0);
  // Told once a capture has opened: the webview names its inputs only from then on.
  const capturing = useRef(onCapturing);
  capturing.current = onCapturing;
  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let frame = 0;
    let stream: MediaStream | undefined;
    let context: AudioContext | undefined;
    void (async () => {
      try {
        const opened = await navigator.mediaDevices.getUserMedia({
          audio: deviceId ? { deviceId: { exact: deviceId } } : true,
        });
        if (stopped) {
          for (const track of opened.getTracks()) track.stop();
          return;
        }
        stream = opened;
        capturing.current?.();
        context = new AudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = 2048;
        context.createMediaStreamSource(opened).connect(analyser);
        const bytes = new Uint8Array(analyser.fftSize);
        let current = 0;
        let drawn: number | null = null;
        const tick = () => {
          analyser.getByteTimeDomainData(bytes);
          current = smoothLevel(current, levelTarget(bytes));
          if (levelRedraws(drawn, current)) {
            drawn = current;
            setLevel(current);
          }
          frame = requestAnimationFrame(tick);
        };
        frame = requestAnimationFrame(tick);
      } catch {
        // No meter without a microphone; the stage stays usable.
      }
    })();
    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      for (const track of stream?.getTracks() ?? []) track.stop();
      void context?.close().catch(() => undefined);
    };
  }, [active, deviceId]);
  return level;
}
