// The page: xterm.js in the console's palette, scaled to fit the window, and
// the game's program (game.js, game.wasm) on the browser host
// (host/web/web_host.h). This script is the host's page side, Module.page:
// the terminal's bytes and size, the keys typed, the tones, and what the
// program says of scores and recordings.
//
// The address may carry, for tests and demos, `keys` (a key script, replayed
// as gobbla --replay replays one) and with it `hold` (game times at which the
// replay stops until window.gobbla.release() is called).
'use strict';

(function () {
  const line = document.getElementById('line');
  const params = new URLSearchParams(location.search);

  // A strict host's Content-Security-Policy can block what the page needs:
  // its WebAssembly ('wasm-unsafe-eval') or the styles xterm.js puts on its
  // own elements ('unsafe-inline' styles). Said in words (docs/reliability.md
  // gives the policy a host must allow).
  const blocked = { wasm: false, styles: false };
  // The program's last words for the line (say, below), and whether the
  // window is too small to show the game (fit).
  let said = { text: '', button: null };
  let tooSmall = false;
  const wasmBlocked = "the site's host must allow 'wasm-unsafe-eval' in its Content-Security-Policy " +
    "(script-src 'self' 'wasm-unsafe-eval') for the game's WebAssembly";
  document.addEventListener('securitypolicyviolation', (e) => {
    if (e.blockedURI === 'wasm-eval' || /wasm/.test(e.sample ?? '')) blocked.wasm = true;
    else if (e.violatedDirective.startsWith('style-src') && !blocked.styles) {
      blocked.styles = true;
      show();
    }
  });

  // ---- The terminal -------------------------------------------------------

  // Console colour c as the terminal's colour number: console bit 0 is
  // blue, the terminal's bit 0 red (the screen writer's ansiColour).
  const ansiColour = (c) => (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
  const style = getComputedStyle(document.documentElement);
  const colour = (ansi) => style.getPropertyValue(`--console-${ansiColour(ansi)}`).trim();
  const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
  const theme = { background: colour(0), foreground: colour(7), cursor: colour(7) };
  names.forEach((name, i) => {
    theme[name] = colour(i);
    theme[`bright${name[0].toUpperCase()}${name.slice(1)}`] = colour(i + 8);
  });

  const term = new Terminal({
    cols: 50,
    rows: 25,
    theme,
    fontFamily: '"DejaVu Sans Mono", Consolas, Menlo, monospace',
    fontSize: 20,
    lineHeight: 1,
    scrollback: 0,
    cursorBlink: false,
    // The palette as it is: no colour lightened for contrast.
    minimumContrastRatio: 1,
    drawBoldTextInBrightColors: false,
  });
  const box = document.getElementById('console');
  term.open(box);
  term.onTitleChange((title) => { document.title = title || 'Gobbla'; });

  // The console window fills as much of the window as it can; the cells keep
  // their shape. Smaller than a cell 2 pixels high it is unreadable: a
  // notice takes the line's place until the window grows. The page never
  // scrolls: the stage and the line clip what overflows them (page.css).
  function fit() {
    const screen = box.querySelector('.xterm-screen') ?? box;
    const stage = document.getElementById('stage');
    const s = Math.min(stage.clientWidth / screen.offsetWidth, stage.clientHeight / screen.offsetHeight);
    const cell = screen.offsetHeight / term.rows;
    const small = !(s > 0 && isFinite(s) && s * cell >= 2);
    box.style.transform = `translate(-50%, -50%) scale(${small ? 0 : s})`;
    box.style.visibility = small ? 'hidden' : 'visible';
    if (small !== tooSmall) {
      tooSmall = small;
      show();
    }
  }
  term.onResize(fit);
  window.addEventListener('resize', fit);
  fit();

  // Keys belong to the game: the page never scrolls and the terminal keeps
  // the focus, except for the line's button.
  const own = (target) => target instanceof Element && target.closest('#line button');
  window.addEventListener('mousedown', (e) => {
    if (own(e.target)) return;
    e.preventDefault();
    term.focus();
  });
  window.addEventListener('keydown', (e) => {
    if (own(e.target)) return;
    if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ', 'PageUp', 'PageDown', 'Home', 'End'].includes(e.key))
      e.preventDefault();
    if (!box.contains(e.target)) term.focus();
  });
  term.focus();

  // ---- Sound --------------------------------------------------------------

  // Made at the first key: a context made at the first tone starts late, and
  // a browser lets a page sound only after the player did something.
  let audio = null;
  let audioEnd = 0;  // where the last tone ends, in the context's time
  window.addEventListener('keydown', () => {
    const Context = window.AudioContext ?? window.webkitAudioContext;
    try {
      if (!audio && Context) audio = new Context();
      if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
    } catch {
      audio = null;  // no sound; the game keeps its time
    }
  }, true);

  const fadeS = 0.003;
  const volume = 0.08;

  // Any failure of the sound leaves the tone silent: the program waits out
  // its length all the same (host/web/web_host.cpp), as with sound blocked.
  function tone(hz, ms, continues) {
    try {
      sound(hz, ms, continues);
    } catch {
      // no sound for this tone
    }
  }

  // A square wave of hz for ms. One that continues the last tone starts where
  // it ends, so a phrase has no gaps; otherwise now.
  function sound(hz, ms, continues) {
    if (!audio || audio.state !== 'running') return;
    const now = audio.currentTime;
    const start = continues && audioEnd > now && audioEnd < now + 0.25 ? audioEnd : now;
    const end = start + ms / 1000;
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = 'square';
    osc.frequency.value = hz;
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(volume, start + Math.min(fadeS, (end - start) / 2));
    gain.gain.setValueAtTime(volume, Math.max(start, end - fadeS));
    gain.gain.linearRampToValueAtTime(0, end);
    osc.connect(gain).connect(audio.destination);
    osc.start(start);
    osc.stop(end);
    audioEnd = end;
  }

  // ---- Keys and frames ------------------------------------------------------

  // What was typed and not yet read, at most mostTyped bytes: what comes
  // beyond is dropped, as a console's input buffer drops keys typed while
  // it is full (a Linux terminal's holds 4095 bytes), so a paste of any
  // size keeps the page's memory bounded. The program takes a piece at a
  // time, as it reads (host/web/web_host.cpp).
  const mostTyped = 4096;
  const typed = [];
  const typedBytes = () => typed.reduce((n, piece) => n + piece.bytes.length, 0);
  let keyWaiter = null;
  const encoder = new TextEncoder();
  function wake() {
    const w = keyWaiter;
    keyWaiter = null;
    if (w) w();
  }
  term.onData((data) => {
    const room = mostTyped - typedBytes();
    if (room <= 0) return;
    // No more than room UTF-16 units encode to no fewer bytes than that.
    const bytes = encoder.encode(data.length > room ? data.slice(0, room) : data);
    typed.push({ bytes: bytes.subarray(0, room), time: performance.now() });
    wake();
  });

  // Frames the terminal has not parsed yet; a hold waits for them.
  let unparsed = 0;
  const parsed = [];
  function write(bytes, then) {
    unparsed++;
    term.write(bytes, () => {
      if (then) then();
      if (--unparsed === 0) parsed.splice(0).forEach((f) => f());
    });
  }
  const allParsed = () => new Promise((resolve) => (unparsed === 0 ? resolve() : parsed.push(resolve)));

  // ---- What the program says ------------------------------------------------

  // The line shows the program's last words, or the notice that the
  // window is too small; a host that blocks the page's styles is said too.
  function show() {
    const { text, button } = said;
    const notes = [tooSmall ? 'The window is too small for Gobbla' : text];
    if (blocked.styles && !tooSmall)
      notes.push("the site's host must allow style-src 'unsafe-inline' in its Content-Security-Policy for the maze's colours");
    line.replaceChildren(notes.filter((n) => n).join(' · '));
    if (!button || tooSmall) return;
    const b = document.createElement('button');
    b.textContent = button.label;
    b.addEventListener('click', button.action);
    line.append(b);
    b.focus({ preventScroll: true });
  }
  function say(text, button) {
    said = { text, button };
    show();
  }
  // The page as it came, without the test's or demo's keys.
  const playAgain = { label: 'Play again', action: () => location.assign(location.pathname) };
  const play = { label: 'Play', action: playAgain.action };

  const test = { held: null, release: null };

  const page = {
    typed,
    write,
    // In turn with the frames (a frame still waiting to be parsed was made
    // for the old size), and on a blank screen: xterm.js would rewrap the
    // old picture's lines to the new width, and push some of them out of
    // the screen. The next frame is written whole.
    resize: (cols, rows) => write('\x1b[H\x1b[2J\x1b[3J', () => term.resize(cols, rows)),
    tone,
    waitForKey: (ms) => new Promise((resolve) => {
      if (typed.length) return resolve();
      keyWaiter = resolve;
      if (ms >= 0) setTimeout(() => keyWaiter === resolve && wake(), ms);
    }),
    best: (best) => say(best >= 0 ? `best ${best}` : ''),
    // The program's own score line, as gobbla prints it, and why the best
    // score was not kept ('' when it was, or when none is kept). game: the
    // game just played, {score, recording}, or null (a replay): kept for the
    // hall of fame's offer.
    ended: (text, warning, replayed, game) => {
      window.gobbla.lastGame = game;
      say(warning ? `${text} (${warning})` : text, replayed ? play : playAgain);
      // The hall of fame's offer (hall-offer.js), for a game played here.
      if (game && window.gobblaHall) window.gobblaHall.offer(game, document.body);
    },
    endOfRecording: () => say('End of the recording', play),
    refused: (why) => say(`Gobbla cannot start: ${why}`, play),
    // The runner's warning about the address's key script, which plays.
    warned: (why) => say(why),
    hold: (t) => allParsed().then(() => new Promise((resolve) => {
      test.held = t;
      test.release = () => {
        test.held = test.release = null;
        resolve();
      };
    })),
  };

  // The program's arguments, which it reads with their lengths (a key
  // script may hold any byte, NUL too): not through main's argv.
  page.arguments = [];
  if (params.has('keys')) page.arguments.push('--keys', params.get('keys'));
  if (params.has('hold')) page.arguments.push('--hold', params.get('hold'));

  // For tests, and for a look from the browser's console.
  window.gobbla = {
    term,
    test,
    typedBytes,
    release: () => test.release && test.release(),
  };

  if (typeof createGobbla !== 'function') {
    say('Gobbla cannot start: its program (game.js) did not load.');
    return;
  }
  // A WebAssembly module refused by the host's policy fails as a compile
  // error that names the policy.
  const cannotStart = (e) => blocked.wasm || /Content Security Policy|wasm-unsafe-eval|'unsafe-eval'/.test(String(e));
  let started = false;
  createGobbla({
    page,
    onRuntimeInitialized: () => { started = true; },
    onAbort: (what) => say(!started && cannotStart(what) ? `Gobbla cannot start: ${wasmBlocked}` : `Gobbla stopped: ${what}`,
      started ? playAgain : null),
  }).catch((e) => say(`Gobbla cannot start: ${cannotStart(e) ? wasmBlocked : e}`));
})();
