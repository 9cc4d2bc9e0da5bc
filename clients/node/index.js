'use strict';
// Drive inputsynth from Node.js. The program reads commands on its standard input, one a
// line, and never answers: a line it cannot use is skipped without a word. This client
// writes well-formed commands only and throws, before writing anything, on every argument
// the program would skip. Every key and button it presses and has not released is released,
// last pressed first, on close(), when a hold() callback throws, when Node exits, and when
// SIGINT, SIGTERM or SIGHUP ends the script.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const version = require('./package.json').version;

function loadNames() {
  // Packed, the names sit beside this file; in the source tree they are shared with the
  // Python client one folder up.
  for (const dir of [__dirname, path.join(__dirname, '..')]) {
    try {
      return JSON.parse(fs.readFileSync(path.join(dir, 'keys.json'), 'utf8'));
    } catch (e) {
      if (e.code !== 'ENOENT') throw e;
    }
  }
  throw new Error('inputsynth: keys.json is missing beside the client');
}

const names = loadNames();
const KEYS = Object.freeze({ ...names.keys });
const ALIASES = Object.freeze({ ...names.aliases });
const CHARS = Object.freeze({ ...names.chars });
const MISSING = Object.freeze({ ...names.missing });

const fold = (name) => name.toLowerCase().replace(/[_\- ]/g, '');
const byConstant = new Map(Object.entries(KEYS).map(([n, c]) => [fold(n), c]));
const byName = new Map(byConstant);
for (const [a, n] of Object.entries(ALIASES)) byName.set(fold(a), KEYS[n]);
const byChar = new Map(Object.entries(CHARS));
const missing = new Map(Object.keys(MISSING).map((n) => [fold(n), n]));

// Buttons are named, never numbered: tools number them differently (the protocol has 0 left,
// 1 middle, 2 right; X11 and others 1, 2, 3). Looked up in a Map, so that no name reaches the
// properties every object inherits.
const BUTTONS = Object.freeze({ left: 0, middle: 1, center: 1, right: 2 });
const byButton = new Map(Object.entries(BUTTONS));
// The program's pause after each typed character but a line feed, and what the clients allow
// on top for posting each character's events (on Linux 0.2 ms beyond the pauses with the trace
// alone, 0.3 to 0.7 ms into Xvfb), in milliseconds.
const PAUSE = 4;
const POSTING = 0.5;
const SHIFT = KEYS.Shift;
const SHIFTS = [KEYS.Shift, KEYS.RightShift];
const CAPS_LOCK = KEYS.CapsLock;
const INT64 = [-(2n ** 63n), 2n ** 63n - 1n];
const INT32 = [-(2 ** 31), 2 ** 31 - 1];
// The horizontal delta goes out negated, and -(-2 ** 31) has no 32-bit form.
const HSCROLL = [-(2 ** 31) + 1, 2 ** 31 - 1];
const MANY = 1 << 20;

class InputSynthError extends Error {
  constructor(message) {
    super(message);
    this.name = 'InputSynthError';
  }
}

function describeStatus(status) {
  if (status === null || status === undefined) return 'its status is not known yet';
  if (status >= 0) return `it exited with status ${status}`;
  const name = Object.keys(os.constants.signals).find((k) => os.constants.signals[k] === -status);
  return `it was killed by signal ${-status} (${name || 'an unknown signal'})`;
}

class ExitedError extends InputSynthError {
  // status: the exit code, the negated signal number, or null when the pipe broke before
  // Node learnt how the program ended.
  constructor(status, closed = false) {
    super(`inputsynth ${closed ? 'was closed and' : 'is no longer running:'} ${describeStatus(status)}`);
    this.name = 'ExitedError';
    this.status = status;
  }
}

function kind(v) {
  return v === null ? 'null' : Array.isArray(v) ? 'array' : typeof v;
}

function integer(value, what, lo, hi) {
  let v = value;
  if (typeof v === 'bigint') {
    if (v < BigInt(lo) || v > BigInt(hi)) throw new RangeError(`${what} ${v} is outside ${lo}..${hi}`);
    return v.toString();
  }
  if (typeof v !== 'number' || !Number.isInteger(v)) {
    throw new TypeError(`${what} must be an integer, not ${typeof v === 'number' ? v : kind(v)}`);
  }
  if (!Number.isSafeInteger(v) && (typeof lo === 'bigint' || typeof hi === 'bigint')) {
    throw new RangeError(`${what} ${v} is not exact as a number; pass a BigInt`);
  }
  if (v < lo || v > hi) throw new RangeError(`${what} ${v} is outside ${lo}..${hi}`);
  return String(v);
}

// Returns the token and the value the program makes of it. Numbers go out in JavaScript's
// shortest exact form, which the program's syntax accepts as it is (1e+300, Infinity, NaN).
function number(value, what) {
  if (typeof value === 'bigint') return [value.toString(), Number(value)];
  if (typeof value !== 'number') throw new TypeError(`${what} must be a number, not ${kind(value)}`);
  return [Object.is(value, -0) ? '-0' : String(value), value];
}

function point(at, what = 'at') {
  if (!Array.isArray(at) || at.length !== 2) throw new TypeError(`${what} must be an [x, y] pair`);
  return [number(at[0], 'x'), number(at[1], 'y')];
}

// Returns [code, shift]: the key code and whether shift must be held to type it.
function resolve(key) {
  if (typeof key === 'string') {
    if (key.length === 1 || (key.length === 2 && key.codePointAt(0) > 0xffff)) {
      const spelled = byChar.get(key);
      if (spelled === undefined) {
        throw new RangeError(`no key types ${JSON.stringify(key)} on a US layout; type() types any character`);
      }
      const shift = spelled.startsWith('shift+');
      return [KEYS[shift ? spelled.slice(6) : spelled], shift];
    }
    const folded = fold(key);
    let code;
    if (folded.startsWith('kvk')) {
      const rest = folded.slice(3);
      code = byConstant.get(rest.startsWith('ansi') ? rest.slice(4) : rest);
    } else {
      code = byName.get(folded);
    }
    if (code === undefined) throw new RangeError(unknown(key, folded));
    return [code, false];
  }
  return [Number(integer(key, 'key code', 0, 65535)), false];
}

function unknown(key, folded) {
  const name = missing.get(folded);
  if (name === undefined) {
    const hint = key.includes('+') ? '; join keys with + only in hotkey() and tap()' : '';
    return `unknown key name ${JSON.stringify(key)}${hint}`;
  }
  const reason = MISSING[name];
  return `no key code for ${JSON.stringify(key)}: ${Object.hasOwn(MISSING, reason) ? MISSING[reason] : reason}`;
}

// The keys of a hotkey string, in order: "ctrl+shift+z". A + at the end after another + is
// the key itself ("ctrl++"), and so is a lone "+".
function combo(keys) {
  if (keys === '+') return ['+'];
  let parts = keys.split('+');
  if (keys.endsWith('++')) parts = [...parts.slice(0, -2), '+'];
  if (parts.some((p) => !p)) throw new RangeError(`${JSON.stringify(keys)} has an empty key between its + signs`);
  return parts;
}

// Strings holding a + between keys are hotkey strings; a key code or a character is one key.
function strokes(keys) {
  return keys.flatMap((k) => (typeof k === 'string' && k.length > 1 && k.includes('+') ? combo(k) : [k]).map(resolve));
}

function keycode(key) {
  return resolve(key)[0];
}

function button(name) {
  if (typeof name !== 'string') {
    throw new TypeError(`a button is named 'left', 'middle' or 'right', not ${kind(name)} ${String(name)}`);
  }
  const n = byButton.get(name.toLowerCase());
  if (n === undefined) {
    throw new RangeError(`unknown button ${JSON.stringify(name)}; use left, middle (or center) or right`);
  }
  return String(n);
}

// Characters that join onto a space before them into one character, so that the program
// sees no separator there; and those that join onto a space after them.
const JOINS = /^[\p{M}\u0e33\u0eb3\u200c\u200d\uff9e\uff9f\u{1f3fb}-\u{1f3ff}\u{e0020}-\u{e007f}]/u;
const PREPEND = new Set([
  0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06dd, 0x070f, 0x0890, 0x0891, 0x08e2,
  0x0d4e, 0x110bd, 0x110cd, 0x111c2, 0x111c3, 0x1193f, 0x11941, 0x11a3a, 0x11a84, 0x11a85,
  0x11a86, 0x11a87, 0x11a88, 0x11a89, 0x11d46, 0x11f02,
]);
// Marks of the general category Mc that UAX #29 leaves outside the cluster before them.
const NOT_SPACING = new Set([
  0x102b, 0x102c, 0x1038, 0x1062, 0x1063, 0x1064, 0x1067, 0x1068, 0x1069, 0x106a, 0x106b,
  0x106c, 0x106d, 0x1083, 0x1087, 0x1088, 0x1089, 0x108a, 0x108b, 0x108c, 0x108f, 0x109a,
  0x109b, 0x109c, 0x1a61, 0x1a63, 0x1a64, 0xaa7b, 0xaa7d, 0x11720, 0x11721,
]);
const regional = (c) => c >= 0x1f1e6 && c <= 0x1f1ff;
const control = (c) => c < 0x20 || (c >= 0x7f && c < 0xa0);

// The text cut into the characters the client counts, each of which the program types whole.
// It keeps together what always forms one character (a character and the marks, joiners and
// modifiers after it, CR LF, a flag's two regional indicators) and cuts where the program may
// not (separate Hangul jamo, after a zero-width joiner, Indic conjuncts): it never counts fewer
// characters than the program types. The same rule as the Python client's.
function characters(text) {
  const out = [];
  for (const ch of text) {
    if (out.length) {
      const prev = out[out.length - 1];
      const units = Array.from(prev);
      const last = units[units.length - 1].codePointAt(0);
      const c = ch.codePointAt(0);
      if ((last === 0x0d && c === 0x0a)
          || (!control(last) && JOINS.test(ch) && !NOT_SPACING.has(c))
          || (PREPEND.has(last) && !control(c))
          || (regional(c) && units.length === 1 && regional(last))) {
        out[out.length - 1] = prev + ch;
        continue;
      }
    }
    out.push(ch);
  }
  return out;
}

// How long the client reckons the program takes to type text, in milliseconds.
function typingTime(text) {
  const cut = characters(text);
  return PAUSE * cut.filter((c) => c !== '\n').length + POSTING * cut.length;
}

const LONE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

function token(tok, first, last) {
  if (typeof tok !== 'string') throw new TypeError(`tokens must be strings, not ${kind(tok)}`);
  if (!tok) throw new RangeError('a token must not be empty');
  if (tok.includes(' ')) throw new RangeError(`token ${JSON.stringify(tok)} holds a space, which would split it`);
  if (tok.includes('\n')) throw new RangeError(`token ${JSON.stringify(tok)} holds a line feed, which would split it`);
  if (last && tok.endsWith('\r')) {
    throw new RangeError(`token ${JSON.stringify(tok)} ends the line with a carriage return, which is dropped`);
  }
  if (!first && JOINS.test(tok)) {
    throw new RangeError(`token ${JSON.stringify(tok)} starts with a character that joins the space before it`);
  }
  const end = Array.from(tok).pop().codePointAt(0);
  if (!last && PREPEND.has(end)) {
    throw new RangeError(`token ${JSON.stringify(tok)} ends with a character that joins the space after it`);
  }
  if (LONE.test(tok)) throw new RangeError(`token ${JSON.stringify(tok)} is not valid Unicode text`);
  return tok;
}

// Lines to write together, and what is held once they have been written. Nothing is planned
// before every argument has been checked, so a plan never fails half-way.
class Plan {
  constructor(held, implied) {
    this.lines = [];
    this.held = held.slice();
    // The keys held that rely on a shift this client pressed for them: the shift goes up
    // with the last of them. A shift pressed by name belongs to the caller.
    this.implied = new Set(implied);
  }
  has(kind, n) {
    return this.held.some(([k, m]) => k === kind && m === String(n));
  }
  down([code, shift]) {
    if (shift && !SHIFTS.some((s) => this.has('k', s))) {
      this.edge('k', String(SHIFT), true);
      this.implied.add(code);
    } else if (shift && this.implied.size) {
      this.implied.add(code);
    }
    this.edge('k', String(code), true);
  }
  up([code]) {
    this.edge('k', String(code), false);
    if (SHIFTS.includes(code)) {
      this.implied.clear();
    } else if (this.implied.delete(code) && !this.implied.size) {
      this.edge('k', String(SHIFT), false);
    }
  }
  releaseAll() {
    while (this.held.length) {
      const [k, n] = this.held[this.held.length - 1];
      this.edge(k, n, false);
    }
    this.implied.clear();
  }
  edge(kind, n, down) {
    if (kind === 'k') this.lines.push(`k ${n} ${down ? 1 : 0}\n`);
    else this.lines.push(`${down ? 'd' : 'u'} ${n}\n`);
    const i = this.held.findIndex(([k, m]) => k === kind && m === n);
    // A second press of a held key repeats it; one release still lets it go.
    if (down && i < 0) this.held.push([kind, n]);
    if (!down && i >= 0) this.held.splice(i, 1);
  }
}

const open = new Set();

function sleepMs(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

// Throws, as the Python client does, when the program cannot be started: spawn() would only
// say so later, in an event.
function findProgram(program, env) {
  const runnable = (p) => {
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return fs.statSync(p).isFile();
    } catch (e) {
      return false;
    }
  };
  if (program.includes('/')) {
    if (runnable(program)) return;
    const e = new Error(`inputsynth: cannot start ${program}: ${fs.existsSync(program) ? 'not an executable file' : 'no such file'}`);
    e.code = fs.existsSync(program) ? 'EACCES' : 'ENOENT';
    e.path = program;
    throw e;
  }
  const dirs = ((env || process.env).PATH || '').split(path.delimiter);
  if (dirs.some((d) => runnable(path.join(d || '.', program)))) return;
  const e = new Error(`inputsynth: cannot start ${program}: not found on PATH`);
  e.code = 'ENOENT';
  e.path = program;
  throw e;
}

// SIGINT, SIGTERM and SIGHUP release what every client holds and end its program's input, then
// end Node as the signal would, unless the script listens for the signal itself: its own
// listener decides then (and process.exit() still releases, through the 'exit' hook).
function onSignal(signal) {
  for (const s of Array.from(open)) {
    try {
      s.endInput();
    } catch (e) {
      // The signal ends the script whatever a release did.
    }
  }
  if (process.listenerCount(signal) === 1) {
    process.removeListener(signal, onSignal);
    process.kill(process.pid, signal);
  }
}

let watching = false;
function watchSignals() {
  if (watching) return;
  watching = true;
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    if (process.listenerCount(signal) === 0) process.on(signal, onSignal);
  }
}

class InputSynth {
  // Starts the program: options.path (default "inputsynth", "inputsynth.exe" on Windows, looked
  // up on PATH), options.env, and options.stdio for descriptors 1 and up (standard input is
  // always the command pipe).
  constructor(options = {}) {
    const { path: program = process.platform === 'win32' ? 'inputsynth.exe' : 'inputsynth', env, stdio = ['ignore', 'inherit', 'inherit'] } = options;
    if (stdio[0] !== undefined && stdio[0] !== 'pipe' && stdio[0] !== 'ignore') {
      throw new TypeError('standard input is the command pipe and cannot be given');
    }
    findProgram(program, env);
    // A session of its own: a Ctrl-C at the terminal reaches this script alone, which then
    // releases what it holds before the program's input ends.
    this.child = spawn(program, [], { env, stdio: ['pipe', ...stdio.slice(1)], detached: true });
    this.startError = null;
    this.status = null;
    this.closed = false;
    this.xy = [0, 0];
    this.heldKeys = [];
    this.implied = new Set();
    // When the program will have done what it has been sent, on the monotonic clock (ms).
    this.ready = performance.now();
    this.exited = new Promise((resolveExit) => {
      this.child.on('error', (e) => {
        this.startError = e;
        resolveExit(null);
      });
      this.child.on('exit', (code, signal) => {
        this.status = code !== null ? code : -os.constants.signals[signal];
        resolveExit(this.status);
      });
    });
    // The program must not keep Node alive by itself: when the script is done, the
    // 'beforeExit' hook closes it and then waits for it.
    this.child.unref();
    open.add(this);
    watchSignals();
  }

  get position() {
    return this.xy.slice();
  }

  // What this client has pressed and not released, in press order.
  get held() {
    return this.heldKeys.map(([k, n]) => [k === 'k' ? 'key' : 'button', Number(n)]);
  }

  // Releases what is held, ends the program's input and resolves to its exit status once it
  // has handled every command (typing included) and exited.
  async close() {
    this.endInput();
    const status = await this.exited;
    if (this.startError) throw this.startError;
    return status;
  }

  endInput() {
    if (this.closed) return;
    try {
      this.releaseAll();
    } catch (e) {
      // A program that has gone holds nothing any more; its status tells the rest.
      if (!(e instanceof InputSynthError)) throw e;
    }
    this.closed = true;
    open.delete(this);
    if (this.child.stdin) this.child.stdin.destroy();
    this.child.ref();
  }

  // Resolves once the program will have done everything written so far, by the client's
  // reckoning: typed text takes PAUSE and POSTING a character, everything else next to nothing.
  // Late where posting is quicker and by characters counted where the program sees one, early
  // only where posting takes longer (a busy display server); close() is the exact wait.
  async wait() {
    // Timers count whole milliseconds and may fire a fraction early: wait again then.
    for (let delay = this.ready - performance.now(); delay > 0; delay = this.ready - performance.now()) {
      await new Promise((resolveWait) => setTimeout(resolveWait, Math.ceil(delay)));
    }
  }

  send(...tokens) {
    if (!tokens.length) throw new RangeError('a command needs at least one token');
    const n = tokens.length;
    this.write(tokens.map((t, i) => token(t, i === 0, i === n - 1)).join(' ') + '\n');
  }

  plan() {
    return new Plan(this.heldKeys, this.implied);
  }

  run(plan) {
    this.write(plan.lines.join(''));
    this.heldKeys = plan.held;
    this.implied = plan.implied;
  }

  // Writes at once and in order, as the Python client does: Node has no public blocking
  // write on a pipe, so the descriptor under the child's stdin is written directly.
  write(text, busy = 0) {
    if (this.closed) throw new ExitedError(this.status, true);
    if (this.startError || this.status !== null) {
      this.drop();
      if (this.startError) throw new InputSynthError(`inputsynth could not be started: ${this.startError.message}`);
      throw new ExitedError(this.status);
    }
    const handle = this.child.stdin && this.child.stdin._handle;
    if (!handle || typeof handle.fd !== 'number' || handle.fd < 0) {
      throw new InputSynthError('inputsynth could not be started');
    }
    const data = Buffer.from(text, 'utf8');
    let done = 0;
    while (done < data.length) {
      try {
        done += fs.writeSync(handle.fd, data, done);
      } catch (e) {
        if (e.code === 'EAGAIN') {
          // The pipe is full while the program types: wait for it to read on.
          sleepMs(1);
          continue;
        }
        if (e.code === 'EPIPE') {
          this.drop();
          throw new ExitedError(this.status);
        }
        throw e;
      }
    }
    this.ready = Math.max(this.ready, performance.now()) + busy;
  }

  drop() {
    this.heldKeys = [];
    this.implied = new Set();
  }

  releaseAll() {
    const p = this.plan();
    p.releaseAll();
    if (p.lines.length) this.run(p);
  }

  move(x, y) {
    const [[tx, vx], [ty, vy]] = [number(x, 'x'), number(y, 'y')];
    this.write(`m ${tx} ${ty}\n`);
    this.xy = [vx, vy];
    this.moved = true;
  }

  // Moves by (dx, dy) from where the last move put the pointer. The program never reads the
  // pointer back, so before a first move() there is nothing to move from: that throws.
  moveRel(dx, dy) {
    const [[, vdx], [, vdy]] = [number(dx, 'dx'), number(dy, 'dy')];
    if (!this.moved) throw new RangeError('moveRel() moves from the last move: move() to a point first');
    this.move(this.xy[0] + vdx, this.xy[1] + vdy);
  }

  mouseDown(which = 'left') {
    const p = this.plan();
    p.edge('b', button(which), true);
    this.run(p);
  }

  mouseUp(which = 'left') {
    const p = this.plan();
    p.edge('b', button(which), false);
    this.run(p);
  }

  went(to) {
    if (!to) return;
    this.xy = [to[0][1], to[1][1]];
    this.moved = true;
  }

  // Writes the presses and releases at once, so that they arrive within the system's
  // double-click interval and applications see one click of that count.
  click(which = 'left', { at, count = 1 } = {}) {
    const n = button(which);
    integer(count, 'click count', 1, MANY);
    const to = at === undefined || at === null ? null : point(at);
    const p = this.plan();
    if (to) p.lines.push(`m ${to[0][0]} ${to[1][0]}\n`);
    for (let i = 0; i < count; i++) {
      p.edge('b', n, true);
      p.edge('b', n, false);
    }
    this.run(p);
    this.went(to);
  }

  doubleClick(which = 'left', { at } = {}) {
    this.click(which, { at, count: 2 });
  }

  tripleClick(which = 'left', { at } = {}) {
    this.click(which, { at, count: 3 });
  }

  drag(x, y, { button: which = 'left', start, steps = 1 } = {}) {
    const n = button(which);
    integer(steps, 'steps', 1, MANY);
    const [[tx, vx], [ty, vy]] = [number(x, 'x'), number(y, 'y')];
    const from = start === undefined || start === null ? null : point(start, 'start');
    const p = this.plan();
    if (from) p.lines.push(`m ${from[0][0]} ${from[1][0]}\n`);
    const [x0, y0] = from ? [from[0][1], from[1][1]] : this.xy;
    p.edge('b', n, true);
    for (let i = 1; i < steps; i++) {
      p.lines.push(`m ${x0 + ((vx - x0) * i) / steps} ${y0 + ((vy - y0) * i) / steps}\n`);
    }
    p.lines.push(`m ${tx} ${ty}\n`);
    p.edge('b', n, false);
    this.run(p);
    this.xy = [vx, vy];
    this.moved = true;
  }

  // Positive scrolls up, negative down; after a move to options.at when it is given.
  scroll(dy, { at } = {}) {
    this.wheel(`w ${integer(dy, 'scroll delta', INT32[0], INT32[1])}\n`, at);
  }

  // Positive scrolls right, negative left.
  hscroll(dx, { at } = {}) {
    this.wheel(`h ${-Number(integer(dx, 'scroll delta', HSCROLL[0], HSCROLL[1]))}\n`, at);
  }

  wheel(line, at) {
    const to = at === undefined || at === null ? null : point(at);
    this.write((to ? `m ${to[0][0]} ${to[1][0]}\n` : '') + line);
    this.went(to);
  }

  keyDown(key) {
    const s = resolve(key);
    const p = this.plan();
    p.down(s);
    this.run(p);
  }

  keyUp(key) {
    const s = resolve(key);
    const p = this.plan();
    p.up(s);
    this.run(p);
  }

  // Presses and releases a key (or a hotkey string, "ctrl+c") options.count times, at once.
  tap(key, { count = 1 } = {}) {
    const all = strokes([key]);
    integer(count, 'tap count', 1, MANY);
    const p = this.plan();
    for (let i = 0; i < count; i++) {
      for (const s of all) p.down(s);
      for (const s of all.slice().reverse()) p.up(s);
    }
    this.run(p);
  }

  // Presses the keys in order and releases them in reverse: hotkey('cmd', 'shift', 'z') or
  // hotkey('cmd+shift+z').
  hotkey(...keys) {
    if (!keys.length) throw new RangeError('hotkey needs at least one key');
    const all = strokes(keys);
    const p = this.plan();
    for (const s of all) p.down(s);
    for (const s of all.slice().reverse()) p.up(s);
    this.run(p);
  }

  // Holds keys while fn runs (it may return a promise), releasing them in reverse order
  // when it returns or throws; resolves to what fn returned. Bad arguments throw at once,
  // before anything is pressed.
  hold(keys, fn) {
    if (!Array.isArray(keys)) throw new TypeError('hold takes an array of keys and a function');
    if (typeof fn !== 'function') throw new TypeError('hold needs a function to run');
    const all = strokes(keys);
    if (all.some(([c]) => c === CAPS_LOCK)) {
      throw new RangeError("caps lock toggles and cannot be held; use tap('CapsLock')");
    }
    const p = this.plan();
    for (const s of all) p.down(s);
    this.run(p);
    return this.holding(all, fn);
  }

  async holding(strokes, fn) {
    let result;
    try {
      result = await fn(this);
    } catch (e) {
      // The callback's own error is the one to see.
      try {
        this.letGo(strokes);
      } catch (ignored) {
        if (!(ignored instanceof InputSynthError)) throw ignored;
      }
      throw e;
    }
    this.letGo(strokes);
    return result;
  }

  letGo(strokes) {
    const p = this.plan();
    for (const s of strokes.slice().reverse()) {
      // The callback may have released some itself.
      if (p.has('k', s[0])) p.up(s);
    }
    if (p.lines.length) this.run(p);
  }

  // Writes the text and resolves once it has been typed (as exact as wait()). With
  // options.interval (milliseconds) the characters go out one at a time, that far apart; an
  // interval below the program's own pace of 4 ms changes nothing. Bad arguments throw at
  // once, before anything is written.
  type(text, { interval } = {}) {
    if (typeof text !== 'string') throw new TypeError(`text must be a string, not ${kind(text)}`);
    if (LONE.test(text)) throw new RangeError('text holds lone surrogates, which are not UTF-8');
    if (interval !== undefined && interval !== null
        && (typeof interval !== 'number' || !Number.isFinite(interval) || interval < 0)) {
      throw new RangeError(`interval must be a finite number of milliseconds >= 0, not ${String(interval)}`);
    }
    if (!text) return this.wait();
    if (interval === undefined || interval === null) {
      this.typeNow(text);
      return this.wait();
    }
    return this.typeSlowly(characters(text), interval);
  }

  async typeSlowly(chars, interval) {
    // Each character is due that long after the first, so that the pace does not drift.
    const start = performance.now();
    for (let i = 0; i < chars.length; i++) {
      const delay = start + i * interval - performance.now();
      if (delay > 0) await new Promise((r) => setTimeout(r, delay));
      this.typeNow(chars[i]);
    }
    return this.wait();
  }

  typeNow(text) {
    this.write(`t ${Buffer.from(text, 'utf8').toString('base64')}\n`, typingTime(text));
  }
}

InputSynth.prototype.key = InputSynth.prototype.tap;

// A script that ends without closing its clients: release and close them, and let Node wait
// until the programs have typed everything.
process.on('beforeExit', () => {
  for (const s of Array.from(open)) s.endInput();
});
// process.exit() waits for nothing, but the releases are written synchronously all the same.
process.on('exit', () => {
  for (const s of Array.from(open)) {
    try {
      s.endInput();
    } catch (e) {
      // Nothing can be reported once Node is exiting.
    }
  }
});

module.exports = {
  InputSynth,
  InputSynthError,
  ExitedError,
  KEYS,
  ALIASES,
  CHARS,
  MISSING,
  BUTTONS,
  PAUSE,
  POSTING,
  resolve,
  keycode,
  combo,
  characters,
  typingTime,
  describeStatus,
  version,
};
