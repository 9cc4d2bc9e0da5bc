'use strict';
// Start inputsynth-record, stop it, and read what it recorded as a list of actions:
//
//   const { startRecording } = require('inputsynth/record');
//   const recording = await startRecording({ args: ['--no-moves'] });
//   ...                                   // what happens on the display is recorded
//   for (const a of await recording.stop()) console.log(a.kind, ...a.args);
//
// A recording is a script of inputsynth-run: readActions() reads one from a file as well.

const { spawn } = require('node:child_process');
const os = require('node:os');
const { InputSynthError, describeStatus, resolve } = require('./index.js');

const NUMBERED = new Set(['move', 'scroll', 'hscroll', 'sleep']);
const BUTTONED = new Set(['click', 'double-click', 'triple-click', 'mouse-down', 'mouse-up']);

// "ctrl+c" as its keys; "cmd++" is command with plus, as the runner reads it.
function comboKeys(combo) {
  let parts = combo.split('+');
  if (combo.endsWith('++')) parts = [...parts.slice(0, -2), '+'];
  else if (combo === '+') parts = ['+'];
  if (parts.some((p) => !p)) throw new Error(`${JSON.stringify(combo)} has an empty key`);
  parts.forEach((p) => resolve(p));
  return parts;
}

function action(word, rest) {
  if (word === 'type') return { kind: word, args: [rest] };
  const args = rest.split('#', 1)[0].split(/[ \t]+/).filter(Boolean);
  if (NUMBERED.has(word)) {
    const nums = args.map(Number);
    if (nums.some((n) => !Number.isFinite(n))) throw new Error(`${word} takes numbers`);
    return { kind: word, args: nums };
  }
  if (BUTTONED.has(word)) return { kind: word, args: [args[0] || 'left'] };
  if (word === 'key' && args.length === 1) return { kind: word, args: comboKeys(args[0]) };
  if ((word === 'key-down' || word === 'key-up') && args.length === 1) {
    resolve(args[0]);
    return { kind: word, args };
  }
  throw new Error(`unknown action ${JSON.stringify(word)}`);
}

// The actions of a script's text, comments and blank lines left out: { kind, args }, where
// kind is the runner's word and args its arguments (numbers where they are numbers; each key
// of a combination; the button of a click or press, always named). Throws on a line that is
// not one of the runner's actions.
function readActions(script) {
  const out = [];
  for (const line of script.split('\n')) {
    const stripped = line.replace(/\r$/, '').replace(/^[ \t]+/, '');
    if (!stripped || stripped.startsWith('#')) continue;
    const space = stripped.indexOf(' ');
    const word = space < 0 ? stripped : stripped.slice(0, space);
    const rest = space < 0 ? '' : stripped.slice(space + 1);
    try {
      out.push(action(word, rest));
    } catch (e) {
      throw new Error(`${JSON.stringify(line)}: ${e.message}`);
    }
  }
  return out;
}

// Starts the recorder (path: default inputsynth-record on PATH; args: its options; env) and
// resolves, once it records, to { child, stop() }: stop() ends its input and resolves to the
// actions recorded, or rejects with an InputSynthError (its actions property holding what was
// recorded) when the recorder ended badly. Rejects when the recorder ends before it records.
function startRecording({ path = 'inputsynth-record', args = [], env = process.env } = {}) {
  const child = spawn(path, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => (err += d));
  const ended = new Promise((done) =>
    child.on('close', (code, signal) => done(signal ? -os.constants.signals[signal] : code))
  );
  const failed = (status, what) =>
    new InputSynthError(`${what}: ${describeStatus(status)}: ${err.trim()}`);
  return new Promise((started, refused) => {
    let begun = false;
    child.on('error', (e) => begun || refused(e));
    child.stdout.on('data', (d) => {
      out += d;
      // Its first line, a comment, comes once the recording has begun.
      if (!begun && out.includes('\n')) {
        begun = true;
        started({ child, stop });
      }
    });
    ended.then((status) => begun || refused(failed(status, `${path} did not start recording`)));
  });

  async function stop() {
    child.stdin.end();
    const status = await ended;
    const actions = readActions(out);
    if (status !== 0) {
      const e = failed(status, 'the recorder ended badly');
      e.actions = actions;
      throw e;
    }
    return actions;
  }
}

module.exports = { startRecording, readActions };
