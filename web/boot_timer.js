// The boot timer's arithmetic, with no page in it: which minute to set the
// console's clock to for a listed date-time, and the countdown from the moment
// the setting is confirmed (the console's seconds start at 00 then) to the
// moment to start the game. Its times are read from the clock it is given,
// a monotonic one in the page, a fake one in the tests.
(function (root) {
  'use strict';

  // The seed is aimed at the middle of the listed second: half a second of
  // margin on either side.
  const AIM_IN_SECOND_MS = 500;
  // Time enough to move from the clock's setting to the game's start.
  const LEAST_COUNTDOWN_MS = 10000;
  // Beeps in the last seconds: one a second, the last at the end.
  const BEEPS = 4;
  const BEEP_SPACING_MS = 1000;
  // A beep this late is left out: a late beep would mislead the player.
  const LATE_BEEP_MS = 150;
  // How often the count is shown.
  const TICK_MS = 50;
  const MINUTE_MS = 60000;
  // The console's calendar.
  const FIRST_YEAR = 2000;

  // `when`: the listed date-time (two-digit year, month, day, hour, minute,
  // second); `leadMs`: the time from the game's start to the moment the seed
  // is taken (signed). Gives { clock: { year, month, day, hour, minute } (year
  // with four digits), countdownMs } or { error: 'before-calendar' } when the
  // clock would have to be set before the console's first day.
  function planBoot(when, leadMs, leastCountdownMs = LEAST_COUNTDOWN_MS) {
    const seedAt = when.second * 1000 + AIM_IN_SECOND_MS;
    let minutesBefore = 0;
    while (minutesBefore * MINUTE_MS + seedAt - leadMs < leastCountdownMs) ++minutesBefore;
    const listedMinute = Date.UTC(FIRST_YEAR + when.year, when.month - 1, when.day, when.hour,
      when.minute);
    const set = new Date(listedMinute - minutesBefore * MINUTE_MS);
    if (set.getUTCFullYear() < FIRST_YEAR) return { error: 'before-calendar' };
    return {
      clock: {
        year: set.getUTCFullYear(), month: set.getUTCMonth() + 1, day: set.getUTCDate(),
        hour: set.getUTCHours(), minute: set.getUTCMinutes(),
      },
      countdownMs: minutesBefore * MINUTE_MS + seedAt - leadMs,
    };
  }

  // The moments of a countdown started at `startedAt` (ms on the clock): its end
  // and its beeps ({ at, last }), the last beep at the end.
  function countdownSchedule(startedAt, countdownMs) {
    const end = startedAt + countdownMs;
    const beeps = [];
    for (let i = BEEPS - 1; i >= 0; --i) {
      const at = end - i * BEEP_SPACING_MS;
      if (at >= startedAt) beeps.push({ at, last: i === 0 });
    }
    return { end, beeps };
  }

  // A running countdown. clock: { now(), setTimeout(fn, ms), clearTimeout(id) };
  // on: { tick(leftMs), beep({ at, last }), end() }. Every wait is computed
  // again from now(), so a late timer never makes the next moment late.
  class BootTimer {
    constructor(clock, countdownMs, on) {
      this.clock = clock;
      this.on = on;
      this.schedule = countdownSchedule(clock.now(), countdownMs);
      this.nextBeep = 0;
      this.pending = null;
      this.running = true;
      this.step();
    }

    step() {
      this.pending = null;
      if (!this.running) return;
      const now = this.clock.now();
      const { beeps, end } = this.schedule;
      while (this.nextBeep < beeps.length && beeps[this.nextBeep].at <= now) {
        const beep = beeps[this.nextBeep++];
        if (now - beep.at <= LATE_BEEP_MS) this.on.beep?.(beep);
      }
      if (now >= end) {
        this.running = false;
        this.on.tick?.(0);
        this.on.end?.();
        return;
      }
      this.on.tick?.(end - now);
      let next = Math.min(end, now + TICK_MS);
      if (this.nextBeep < beeps.length) next = Math.min(next, beeps[this.nextBeep].at);
      this.pending = this.clock.setTimeout(() => this.step(), Math.max(0, next - now));
    }

    cancel() {
      this.running = false;
      if (this.pending !== null) this.clock.clearTimeout(this.pending);
      this.pending = null;
    }
  }

  const bootTimer = {
    AIM_IN_SECOND_MS, LEAST_COUNTDOWN_MS, BEEPS, BEEP_SPACING_MS, LATE_BEEP_MS,
    planBoot, countdownSchedule, BootTimer,
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = bootTimer;
  else root.TidlistBootTimer = bootTimer;
})(typeof self !== 'undefined' ? self : this);
