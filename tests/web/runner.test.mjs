// The headless runner built for node (build-web/programs/gobbla-headless.js)
// against the native one (build/programs/gobbla-headless): the same records,
// messages, exit status and casts, byte for byte, over a table of runs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { nativeRunner, nodeRunner, repoRoot } from './paths.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'gobbla-runner-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

function script(name, text) {
  const path = join(scratch, name);
  writeFileSync(path, text);
  return path;
}

// 400 keys a random player might press, from a fixed generator.
function randomKeys() {
  const names = ['up', 'down', 'left', 'right', 'enter', 'space', '72', '13'];
  let s = 12345n;
  let t = 0;
  const lines = [];
  for (let i = 0; i < 400; i++) {
    s = (s * 1103515245n + 12345n) % 2147483648n;
    t += 100 + Number((s / 65536n) % 700n);
    lines.push(`${t} ${names[Number((s / 256n) % 8n)]}`);
  }
  return lines.join('\n') + '\n';
}

const example = join(repoRoot, 'docs/example.keys');
const enter = script('enter.keys', '0 enter\n');
const random = script('random.keys', randomKeys());
const gameOver = script('game-over.keys', '0 enter\n900000000 space\n');
const kill = script('kill.keys', '0 enter\n100000 space\n100001 space\n');
const empty = script('empty.keys', '');
const bad = script('bad.keys', '0 enter\n500 lefft\n');

// name, arguments, standard input (none: an empty one).
const runs = [
  ['example', ['--keys', example]],
  ['empty script', ['--keys', empty]],
  ['enter only', ['--keys', enter]],
  ['400 random keys', ['--keys', random]],
  ['game over', ['--keys', gameOver]],
  ['kill screen', ['--keys', kill, '--set', 'levelcount=255']],
  ['level 255 cleared', ['--keys', enter, '--set', 'levelcount=254', '--max-ms', '400000', '--frames', 'end']],
  ['no frames, settings', ['--keys', example, '--frames', 'none', '--set', 'livescount=5', '--set', 'highscore=100']],
  ['last frame only', ['--keys', random, '--frames', 'end']],
  ['stopped by max-ms', ['--keys', random, '--max-ms', '20000']],
  ['script on standard input', [], '0 enter\n5500 right\n9000 up\n'],
  ['bad line in the script', ['--keys', bad]],
  ['bad line on standard input', [], '0 enter\nsoon up\n'],
  ['no such script', ['--keys', join(scratch, 'missing.keys')]],
  ['bad option', ['--frames', 'some']],
  ['usage', ['--help']],
];

function run(command, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(command[0], [...command.slice(1), ...args]);
    const out = [];
    const err = [];
    child.stdout.on('data', (b) => out.push(b));
    child.stderr.on('data', (b) => err.push(b));
    child.on('error', reject);
    child.on('close', (status) =>
      resolve({ status, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString() }));
    child.stdin.on('error', () => {});  // a runner that refuses its arguments reads nothing
    child.stdin.end(input ?? '');
  });
}

// Each run is a pair of processes that only compute: as many at a time as
// there are cores.
describe('runner for node', { concurrency: availableParallelism() }, () => {
  for (const [name, args, input] of runs) {
    test(name, async () => {
      const [native, web] = await Promise.all([run(nativeRunner, args, input), run(nodeRunner, args, input)]);
      assert.equal(web.status, native.status);
      assert.equal(web.stderr, native.stderr);
      // Compared as buffers: a difference anywhere, not only in the text's start.
      assert.ok(web.stdout.equals(native.stdout), `records differ (${web.stdout.length} bytes, native ${native.stdout.length})`);
      assert.ok(native.stdout.length > 0 || native.status !== 0);
    });
  }

  for (const [name, keys] of [['example', example], ['400 random keys', random]]) {
    test(`cast of ${name}`, async () => {
      const casts = {};
      for (const [which, command] of [['native', nativeRunner], ['node', nodeRunner]]) {
        const path = join(scratch, `${which}-${name}.cast`);
        const r = await run(command, ['--keys', keys, '--frames', 'none', '--cast', path]);
        assert.equal(r.status, 0, r.stderr);
        casts[which] = readFileSync(path);
      }
      assert.ok(casts.native.length > 1000);
      assert.ok(casts.node.equals(casts.native), 'casts differ');
    });
  }

  // A new cast gets the mode any new file gets under the umask, 0666 less
  // it, natively and in node alike.
  for (const mask of ['022', '077']) {
    test(`a new cast under umask ${mask}`, { timeout: 60000 }, async () => {
      for (const [which, command] of [['native', nativeRunner], ['node', nodeRunner]]) {
        const path = join(scratch, `${which}-umask-${mask}.cast`);
        const r = await run(['sh', '-c', `umask ${mask}; exec "$0" "$@"`, ...command],
          ['--keys', enter, '--frames', 'none', '--max-ms', '3000', '--cast', path]);
        assert.equal(r.status, 0, r.stderr);
        assert.equal((statSync(path).mode & 0o777).toString(8), (0o666 & ~parseInt(mask, 8)).toString(8), which);
      }
    });
  }

  // A FIFO is refused before the run, in the same words, by both.
  test('a cast onto a FIFO is refused alike', { timeout: 60000 }, async () => {
    const fifo = join(scratch, 'cast.fifo');
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const args = ['--keys', enter, '--frames', 'none', '--cast', fifo];
    const [native, web] = await Promise.all([run(nativeRunner, args), run(nodeRunner, args)]);
    assert.equal(native.status, 2);
    assert.equal(web.status, native.status);
    assert.equal(web.stderr, native.stderr);
    assert.match(native.stderr, /it is a pipe, and a cast needs a regular file\n$/);
  });

  // A signal that ends node's runner in the middle of a run (its records'
  // reader has stopped reading) leaves nothing beside the cast, and an
  // older cast as it was.
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    test(`${signal} during a cast in node leaves nothing beside it`, { timeout: 60000 }, async () => {
      const folder = mkdtempSync(join(scratch, `signal-${signal}-`));
      const cast = join(folder, 'old.cast');
      writeFileSync(cast, 'an older cast\n');
      const child = spawn(nodeRunner[0], [...nodeRunner.slice(1), '--keys', random, '--cast', cast]);
      const ended = new Promise((resolve) => child.on('close', (status, sig) => resolve({ status, sig })));
      // Some records have come: the run is under way; then nothing more is
      // read, so it stands there until the signal.
      await new Promise((resolve) => child.stdout.once('data', resolve));
      child.stdout.pause();
      await new Promise((resolve) => setTimeout(resolve, 200));
      child.kill(signal);
      const { status, sig } = await ended;
      assert.equal(sig, signal, `the runner ended by itself (status ${status})`);
      assert.deepEqual(readdirSync(folder), ['old.cast']);
      assert.equal(readFileSync(cast, 'utf8'), 'an older cast\n');
    });
  }
});
