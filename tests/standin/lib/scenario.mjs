// Scenarios: what the stand-in does, per route and per attempt. A scenario is a JSON object with
// one member per route key ("transcribe", "upload", "favicon", ...), each of the form
//   { "attempts": [first, second, third, ...], "default": behaviour }
// Attempt n (counted from 1 per route since the scenario was set or reset) uses attempts[n-1] when
// it is there, else the default; a missing behaviour means the route's built-in default ({}).
import fs from 'node:fs';

export class Scenarios {
  constructor(initial = {}) {
    this.initial = structuredClone(initial);
    this.reset();
  }

  static fromFile(file) {
    return new Scenarios(file ? JSON.parse(fs.readFileSync(file, 'utf8')) : {});
  }

  // Replaces the whole scenario and starts every route's attempts from 1 again.
  set(scenario) {
    if (scenario === null || typeof scenario !== 'object' || Array.isArray(scenario))
      throw new Error('a scenario is a JSON object');
    this.current = structuredClone(scenario);
    this.counts = new Map();
  }

  reset() {
    this.set(this.initial);
  }

  // The next attempt of a route: { attempt, behaviour }.
  next(route) {
    const attempt = (this.counts.get(route) ?? 0) + 1;
    this.counts.set(route, attempt);
    const spec = this.current[route] ?? {};
    const behaviour = spec.attempts?.[attempt - 1] ?? spec.default ?? {};
    return { attempt, behaviour, spec };
  }
}
