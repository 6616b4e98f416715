// The confetti of the team wizard's last step, drawn on the page's own thread: the page policy
// allows no workers from blob addresses, which the library's default instance would start. An
// object, so the page tests can count the bursts.
import confetti from 'canvas-confetti';

export const celebration = { fire: confetti.create(undefined, { resize: true, useWorker: false }) };
