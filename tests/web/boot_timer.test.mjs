// The boot timer's arithmetic (web/boot_timer.js) on a fake clock: the minute
// to set, the countdown, its beeps and its end at their moments, whatever the
// lateness of the timers that wake it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { sourceDir } from './engine.mjs';

const require = createRequire(import.meta.url);
const { planBoot, BootTimer, countdownSchedule, AIM_IN_SECOND_MS, LEAST_COUNTDOWN_MS } =
  require(path.join(sourceDir, 'web', 'boot_timer.js'));

// A clock moved by hand; each timer wakes `lateness` ms after it was due.
class FakeClock {
  constructor(start = 123456.5, lateness = 0) {
    this.time = start;
    this.lateness = lateness;
    this.timers = new Map();
    this.nextId = 1;
  }

  now() { return this.time; }

  setTimeout(fn, ms) {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms + this.lateness, fn });
    return id;
  }

  clearTimeout(id) { this.timers.delete(id); }

  // Runs every timer due up to `until`, in order, moving the clock to each.
  runUntil(until) {
    for (;;) {
      let next = null;
      for (const [id, timer] of this.timers) if (!next || timer.at < next[1].at) next = [id, timer];
      if (!next || next[1].at > until) break;
      this.timers.delete(next[0]);
      this.time = Math.max(this.time, next[1].at);
      next[1].fn();
    }
    this.time = until;
  }
}

const when = (year, month, day, hour, minute, second) => ({ year, month, day, hour, minute, second });

const planCases = [
  // [what, line, lead, clock set to, countdown ms]
  ['a late second, the listed minute', when(14, 12, 28, 13, 5, 30), 1000, [2014, 12, 28, 13, 5], 29500],
  ['a negative lead counts longer', when(14, 12, 28, 13, 5, 30), -250, [2014, 12, 28, 13, 5], 30750],
  ['an early second, the minute before', when(14, 12, 28, 13, 5, 9), 1000, [2014, 12, 28, 13, 4], 68500],
  ['across an hour, a day and a year', when(15, 1, 1, 0, 0, 3), 1000, [2014, 12, 31, 23, 59], 62500],
  ['across a leap day', when(12, 3, 1, 0, 0, 0), 0, [2012, 2, 29, 23, 59], 60500],
];
for (const [what, line, lead, clock, countdown] of planCases) {
  test(`the plan of ${what}`, () => {
    const plan = planBoot(line, lead);
    assert.deepEqual(Object.values(plan.clock), clock);
    assert.equal(plan.countdownMs, countdown);
    // The seed is then taken in the middle of the listed second, seconds after the setting.
    const seedSecondMs = (plan.countdownMs + lead) % 60000;
    assert.equal(seedSecondMs, line.second * 1000 + AIM_IN_SECOND_MS);
    assert.ok(plan.countdownMs >= LEAST_COUNTDOWN_MS);
  });
}

test('a line on the console\'s first minute that needs the minute before has no plan', () => {
  assert.deepEqual(planBoot(when(0, 1, 1, 0, 0, 5), 1000), { error: 'before-calendar' });
  assert.ok(planBoot(when(0, 1, 1, 0, 0, 40), 1000).clock);
});

function runTimer(countdownMs, lateness) {
  const clock = new FakeClock(5000.25, lateness);
  const events = [];
  const started = clock.now();
  const timer = new BootTimer(clock, countdownMs, {
    tick: (left) => events.push({ type: 'tick', at: clock.now(), left }),
    beep: (beep) => events.push({ type: 'beep', at: clock.now(), last: beep.last }),
    end: () => events.push({ type: 'end', at: clock.now() }),
  });
  return { clock, events, started, timer };
}

test('the countdown beeps in its last seconds and ends at its moment, on time or woken late', () => {
  for (const lateness of [0, 3, 40]) {
    const { clock, events, started } = runTimer(29500, lateness);
    clock.runUntil(started + 40000);
    const beeps = events.filter((event) => event.type === 'beep');
    // Each at the first wake on or after its moment.
    const due = [26500, 27500, 28500, 29500];
    assert.equal(beeps.length, due.length, `lateness ${lateness}`);
    for (const [i, beep] of beeps.entries()) {
      assert.ok(beep.at - started >= due[i] && beep.at - started <= due[i] + lateness,
        `beep ${i} at ${beep.at - started}, lateness ${lateness}`);
    }
    assert.deepEqual(beeps.map((beep) => beep.last), [false, false, false, true]);
    const ends = events.filter((event) => event.type === 'end');
    assert.equal(ends.length, 1);
    assert.ok(ends[0].at - started >= 29500 && ends[0].at - started <= 29500 + lateness);
    // Nothing after the end, and the count shown went down to 0.
    assert.equal(events.at(-1).type, 'end');
    const ticks = events.filter((event) => event.type === 'tick');
    assert.equal(ticks.at(-1).left, 0);
    for (let i = 1; i < ticks.length; ++i) assert.ok(ticks[i].left <= ticks[i - 1].left);
    assert.equal(clock.timers.size, 0);
  }
});

test('a beep woken too late is left out; the later ones and the end are not', () => {
  const { clock, events, started } = runTimer(29500, 0);
  clock.runUntil(started + 26000);
  // The thread held up past the first beep: its timers run only when it is free.
  clock.time = started + 26700;
  clock.runUntil(started + 40000);
  const beeps = events.filter((event) => event.type === 'beep');
  assert.deepEqual(beeps.map((beep) => beep.at - started), [27500, 28500, 29500]);
  assert.deepEqual(events.filter((event) => event.type === 'end').map((end) => end.at - started),
    [29500]);
});

test('a countdown shorter than the beeps beeps only within it', () => {
  assert.deepEqual(countdownSchedule(100, 1500).beeps.map((beep) => beep.at), [600, 1600]);
});

test('a cancelled countdown neither beeps nor ends', () => {
  const { clock, events, started, timer } = runTimer(29500, 0);
  clock.runUntil(started + 27000);
  timer.cancel();
  clock.runUntil(started + 40000);
  assert.equal(events.filter((event) => event.type === 'beep').length, 1);
  assert.equal(events.filter((event) => event.type === 'end').length, 0);
  assert.equal(clock.timers.size, 0);
});
