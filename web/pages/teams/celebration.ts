// The confetti of the team wizard's last step, drawn on the page's own thread: the page policy
// allows no workers from blob addresses, which the library's default instance would start. An
// object, so the page tests can count the bursts.
import confetti from 'canvas-confetti';

const instance = confetti.create(undefined, { resize: true, useWorker: false });

// `stop` ends what is still falling and takes the canvas away (a page that is left stops its show).
export const celebration = { fire: instance as (options: confetti.Options) => unknown, stop: () => instance.reset() };
