'use strict';
// The Node client against the built program, observed through the trace on descriptor 3.
// Run by CTest with INPUTSYNTH_BIN naming the program; INPUTSYNTH_NODE_CLIENT may name another
// copy of the client (an installed one) than clients/node of this tree.

const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const BIN = process.env.INPUTSYNTH_BIN || 'inputsynth';
const CLIENT = process.env.INPUTSYNTH_NODE_CLIENT || path.join(__dirname, '..', 'clients', 'node');
const client = require(CLIENT);
const { InputSynth, ExitedError } = client;
const TABLE = JSON.parse(fs.readFileSync(path.join(__dirname, 'client_cases.json'), 'utf8'));
const START = ['source state=1', 'trust prompt=1'];

// The program must not reach a real desktop from here, whatever display the caller has.
const ENV = { ...process.env };
delete ENV.DISPLAY;

// The trace lines without their time, and mouse lines without the click count, which
// clicksOf() reads on its own: traces with and without the count compare alike.
function untimed(lines) {
  return lines.map((l) => l.replace(/ t=\d+$/, '').replace(/ clicks=\S+/, ''));
}

const PRESSES = new Set(['1', '2', '3', '4', '25', '26']);

function clicksOf(lines) {
  const found = lines.map((l) => /^mouse type=(\d+) .* clicks=(\S+)/.exec(l));
  if (!found.some(Boolean)) return null;
  return found.filter((f) => f && PRESSES.has(f[1])).map((f) => Number(f[2]));
}

function tmpdir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'inputsynth-node-'));
}

// A program that logs the protocol lines it is given to its own path + ".log" and hands them
// on to the build.
function teed(dir) {
  const p = path.join(dir, 'program');
  fs.writeFileSync(p, `#!/bin/sh\ntee "$0.log" | exec "${BIN}"\n`, { mode: 0o700 });
  return p;
}

function traced(program = BIN) {
  const synth = new InputSynth({ path: program, env: ENV, stdio: ['pipe', 'ignore', 'inherit', 'pipe'] });
  const chunks = [];
  const trace = synth.child.stdio[3];
  trace.on('data', (c) => chunks.push(c));
  const ended = new Promise((resolve) => trace.on('close', resolve));
  return {
    synth,
    async finish() {
      const status = await synth.close();
      await ended;
      return [status, Buffer.concat(chunks).toString('utf8').split('\n').filter((l) => l)];
    },
  };
}

const camel = (name) => name.replace(/_(\w)/g, (_, c) => c.toUpperCase());

function call(synth, [name, ...args]) {
  return synth[camel(name)](...args);
}

test('each operation of the shared table writes its lines and posts its events', async (t) => {
  for (const c of TABLE.cases) {
    await t.test(c.name, async () => {
      const program = teed(tmpdir());
      const run = traced(program);
      for (const op of c.calls) call(run.synth, op);
      const [status, trace] = await run.finish();
      assert.strictEqual(status, 0);
      assert.deepStrictEqual(fs.readFileSync(`${program}.log`, 'utf8').split('\n').filter((l) => l), c.lines);
      assert.deepStrictEqual(untimed(trace.slice(0, 2)), START);
      assert.deepStrictEqual(untimed(trace.slice(2)), c.events);
      const counts = clicksOf(trace);
      if (counts !== null && c.clicks) assert.deepStrictEqual(counts, c.clicks);
    });
  }
});

test('refused calls throw and write nothing', async () => {
  const errors = { value: RangeError, type: TypeError };
  const program = teed(tmpdir());
  const run = traced(program);
  for (const c of TABLE.refused) {
    assert.throws(() => call(run.synth, c.call), (e) => e instanceof errors[c.error] && e.message.length > 0,
      JSON.stringify(c.call));
    assert.deepStrictEqual(run.synth.held, []);
  }
  const [status, trace] = await run.finish();
  assert.strictEqual(status, 0);
  assert.strictEqual(fs.readFileSync(`${program}.log`, 'utf8'), '');
  assert.deepStrictEqual(untimed(trace), START);
});

const key = (code, down, flags = '0x0', kind = down ? 10 : 11) =>
  `key type=${kind} code=${code} down=${down ? 1 : 0} text=- flags=${flags} tap=0`;

test('hold releases in reverse order when the callback returns or throws', async () => {
  const run = traced();
  const s = run.synth;
  assert.strictEqual(await s.hold(['cmd', 'shift'], () => { s.tap('s'); return 5; }), 5);
  await assert.rejects(s.hold(['ctrl'], async () => {
    await new Promise((r) => setTimeout(r, 5));
    throw new Error('boom');
  }), /boom/);
  assert.throws(() => s.hold(['shift', 'hyper'], () => assert.fail('ran')), RangeError);
  assert.throws(() => s.hold(['shift', 'capslock'], () => assert.fail('ran')), RangeError);
  assert.throws(() => s.hold('shift', () => {}), TypeError);
  const [status, trace] = await run.finish();
  assert.strictEqual(status, 0);
  assert.deepStrictEqual(untimed(trace.slice(2)), [
    key(55, true, '0x100000', 12), key(56, true, '0x120000', 12),
    key(1, true, '0x120000'), key(1, false, '0x120000'),
    key(56, false, '0x100000', 12), key(55, false, '0x0', 12),
    key(59, true, '0x40000', 12), key(59, false, '0x0', 12),
  ]);
});

function runNode(code) {
  const dir = tmpdir();
  const tracePath = path.join(dir, 'trace');
  const fd = fs.openSync(tracePath, 'w');
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['-e', code], {
      env: { ...ENV, INPUTSYNTH_CLIENT: CLIENT, INPUTSYNTH_BIN: BIN },
      stdio: ['ignore', 'ignore', 'pipe', fd],
    });
    fs.closeSync(fd);
    let err = '';
    child.stderr.on('data', (c) => { err += c; });
    child.on('close', (status) => resolve({ status, err, tracePath }));
  });
}

// Starts Node on code in a process group of its own, with the trace on a file.
function startNode(code) {
  const tracePath = path.join(tmpdir(), 'trace');
  const fd = fs.openSync(tracePath, 'w');
  const child = spawn(process.execPath, ['-e', code], {
    env: { ...ENV, INPUTSYNTH_CLIENT: CLIENT, INPUTSYNTH_BIN: BIN },
    stdio: ['ignore', 'ignore', 'pipe', fd],
    detached: true,
  });
  fs.closeSync(fd);
  const done = new Promise((resolve) => child.on('close', (status, signal) => resolve({ status, signal, tracePath })));
  return { child, done };
}

async function traceOf(tracePath, lines) {
  // After process.exit() the program finishes its input on its own, later.
  for (let i = 0; i < 1000; i++) {
    const got = fs.readFileSync(tracePath, 'utf8').split('\n').filter((l) => l);
    if (got.length >= lines) return got;
    await new Promise((r) => setTimeout(r, 10));
  }
  return fs.readFileSync(tracePath, 'utf8').split('\n').filter((l) => l);
}

test('what is held is released when Node exits', async (t) => {
  const press = `
    const { InputSynth } = require(process.env.INPUTSYNTH_CLIENT);
    const s = new InputSynth({ path: process.env.INPUTSYNTH_BIN, stdio: ['pipe', 'ignore', 'inherit', 'inherit'] });
    s.keyDown('ctrl'); s.mouseDown('right'); s.type('ab');
  `;
  // The script ends, calls process.exit(), or dies of an uncaught error.
  for (const [end, want] of [['', 0], ['process.exit(3)', 3], ["throw new Error('boom')", 1]]) {
    await t.test(end || 'end of script', async () => {
      const { status, err, tracePath } = await runNode(press + end);
      assert.strictEqual(status, want, err);
      const got = untimed((await traceOf(tracePath, 10)).slice(2));
      assert.strictEqual(got.length, 8);
      assert.deepStrictEqual(got.slice(-2), [
        'mouse type=4 x=0 y=0 button=1 flags=0x40000 tap=0',
        key(59, false, '0x0', 12),
      ]);
    });
  }
});

test('a program that has exited is reported with its status', async () => {
  const dir = tmpdir();
  const program = path.join(dir, 'exits');
  fs.writeFileSync(program, '#!/bin/sh\nexit 3\n', { mode: 0o700 });
  const s = new InputSynth({ path: program });
  // The client lets Node end without waiting for the program; this test waits for it.
  s.child.ref();
  await new Promise((r) => s.child.on('exit', r));
  assert.throws(() => s.tap('a'), (e) => e instanceof ExitedError && e.status === 3 && /status 3/.test(e.message));
  assert.strictEqual(await s.close(), 3);
  assert.throws(() => s.move(1, 1), (e) => e instanceof ExitedError && /closed/.test(e.message));

  const killed = new InputSynth({ path: BIN, env: ENV });
  killed.child.kill('SIGKILL');
  killed.child.ref();
  await new Promise((r) => killed.child.on('exit', r));
  assert.throws(() => killed.type('late'), /killed by signal 9 \(SIGKILL\)/);
  assert.strictEqual(await killed.close(), -9);

  // A program that cannot be started throws at once, as in Python.
  assert.throws(() => new InputSynth({ path: path.join(dir, 'nothing-here') }),
    (e) => e.code === 'ENOENT' && /no such file/.test(e.message));
  assert.throws(() => new InputSynth({ path: 'inputsynth-nothing-here' }),
    (e) => e.code === 'ENOENT' && /not found on PATH/.test(e.message));
  fs.writeFileSync(path.join(dir, 'plain'), '', { mode: 0o600 });
  assert.throws(() => new InputSynth({ path: path.join(dir, 'plain') }), (e) => e.code === 'EACCES');
});

test('type resolves once the text has been typed; an interval spaces it', async () => {
  const program = teed(tmpdir());
  const run = traced(program);
  const s = run.synth;
  let begin = performance.now();
  await s.type('abcdefghij');
  // Ten pauses of 4 ms; writing alone takes no time at all.
  assert.ok(performance.now() - begin >= 40);
  begin = performance.now();
  await s.type('ab\u0301c', { interval: 50 });
  assert.ok(performance.now() - begin >= 100);
  begin = performance.now();
  s.type('klmnopqrst');
  await s.wait();
  assert.ok(performance.now() - begin >= 40);
  await assert.rejects(async () => s.type('x', { interval: -1 }), RangeError);
  const [status] = await run.finish();
  assert.strictEqual(status, 0);
  const lines = fs.readFileSync(`${program}.log`, 'utf8').split('\n');
  assert.deepStrictEqual(lines.slice(1, 4), ['t YQ==', 't YsyB', 't Yw==']);
});

test('moveRel moves from the last move, and needs one', async () => {
  const run = traced();
  const s = run.synth;
  assert.throws(() => s.moveRel(1, 1), /move\(\) to a point first/);
  s.click('left', { at: [10, 20] });
  s.moveRel(-1, 2.5);
  assert.deepStrictEqual(s.position, [9, 22.5]);
  const [status, trace] = await run.finish();
  assert.strictEqual(status, 0);
  assert.strictEqual(untimed(trace).pop(), 'mouse type=5 x=9 y=22.5 button=0 flags=0x0 tap=0');
});

test('a signal releases what is held and ends Node as it would have', async (t) => {
  const press = `
    const { InputSynth } = require(process.env.INPUTSYNTH_CLIENT);
    const s = new InputSynth({ path: process.env.INPUTSYNTH_BIN, stdio: ['pipe', 'ignore', 'inherit', 'inherit'] });
    s.mouseDown(); s.keyDown('shift'); s.keyDown('a');
    process.stderr.write('held\\n');
    setTimeout(() => {}, 30000);
  `;
  for (const [signal, group] of [['SIGTERM', false], ['SIGINT', false], ['SIGHUP', false], ['SIGINT', true]]) {
    await t.test(`${signal}${group ? ' to the group' : ''}`, async () => {
      const { child, done } = startNode(press);
      await new Promise((r) => child.stderr.once('data', r));
      // A terminal's Ctrl-C reaches the whole group; the program is not in it.
      process.kill(group ? -child.pid : child.pid, signal);
      const { status, signal: ended, tracePath } = await done;
      assert.strictEqual(status, null);
      assert.strictEqual(ended, signal);
      const got = untimed((await traceOf(tracePath, 8)).slice(2));
      assert.deepStrictEqual(got.slice(-3), [
        key(0, false, '0x20000'), key(56, false, '0x0', 12), 'mouse type=2 x=0 y=0 button=0 flags=0x0 tap=0',
      ]);
    });
  }
});

test('a script that listens for a signal itself decides what it does', async () => {
  const code = `
    const { InputSynth } = require(process.env.INPUTSYNTH_CLIENT);
    process.on('SIGTERM', () => { s.tap('b'); s.close().then((st) => process.exit(40 + st)); });
    const s = new InputSynth({ path: process.env.INPUTSYNTH_BIN, stdio: ['pipe', 'ignore', 'inherit', 'inherit'] });
    s.keyDown('shift');
    process.stderr.write('held\\n');
    setTimeout(() => {}, 30000);
  `;
  const { child, done } = startNode(code);
  await new Promise((r) => child.stderr.once('data', r));
  child.kill('SIGTERM');
  const { status, tracePath } = await done;
  assert.strictEqual(status, 40);
  const got = untimed((await traceOf(tracePath, 6)).slice(2));
  assert.deepStrictEqual(got, [
    key(56, true, '0x20000', 12), key(11, true, '0x20000'), key(11, false, '0x20000'), key(56, false, '0x0', 12),
  ]);
});

test('the package carries the build version', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(CLIENT, 'package.json'), 'utf8'));
  assert.strictEqual(client.version, pkg.version);
  if (process.env.INPUTSYNTH_VERSION) assert.strictEqual(client.version, process.env.INPUTSYNTH_VERSION);
});

test('a program that closes its input is reported as gone', async () => {
  const dir = tmpdir();
  const program = path.join(dir, 'closes');
  fs.writeFileSync(program, '#!/bin/sh\nexec 0<&-\necho closed\nsleep 0.3\nexit 5\n', { mode: 0o700 });
  const s = new InputSynth({ path: program, stdio: ['pipe', 'pipe', 'inherit'] });
  s.child.ref();
  await new Promise((r) => s.child.stdout.once('data', r));
  assert.throws(() => s.move(1, 1), (e) => e instanceof ExitedError && e.status === null);
  assert.strictEqual(await s.close(), 5);
});
