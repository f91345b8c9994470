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
  // The game is held while the page is hidden (host/web/web_host.cpp):
  // what goes on once the player is back, or null.
  let goOn = null;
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

  // Drawn by WebGL where the browser has it: block glyphs (the maze's
  // walls, the title's letters) are then exact rectangles that fill their
  // cells, where the DOM's text leaves a seam at every row. Without WebGL,
  // or once its context is lost for good, xterm.js's DOM renderer draws.
  const renderer = { name: 'dom' };
  function drawWithWebgl() {
    if (typeof WebglAddon !== 'object') return;
    try {
      const webgl = new WebglAddon.WebglAddon();
      webgl.onContextLoss(() => {
        webgl.dispose();
        renderer.name = 'dom';
        fit();
      });
      term.loadAddon(webgl);
      renderer.name = 'webgl';
    } catch {
      // no WebGL context here: the DOM draws
    }
  }
  drawWithWebgl();

  // The console window fills as much of the window as it can; the cells keep
  // their shape. It is sized by its font, not scaled: a scaled canvas is
  // resampled, which blurs it and blends every row boundary into the
  // blocks. So every cell is a whole number of device pixels (xterm.js
  // makes it so), the whole window a whole number of CSS pixels where that
  // is a whole number of device pixels (else the browser stretches the
  // canvas by a pixel), and it stands on a whole device pixel. Whole
  // cells rarely fill the stage exactly: the console stands against the
  // stage's side the line is on, so that the line sits right at the game;
  // the stage itself keeps the size the page's layout gives it, so that
  // nothing else on the page moves. The DOM
  // renderer lays its rows out in CSS pixels: there each row is such a
  // whole number. Smaller than a cell 2 pixels high it is unreadable: a
  // notice takes the line's place until the window grows. The page never
  // scrolls: the stage and the line clip what overflows them (page.css).
  const core = () => term._core;  // xterm.js 6's measures, in device pixels
  const dimensions = () => core()._renderService.dimensions.device;
  // The fewest device pixels that are whole CSS pixels too (1 where none
  // of a few CSS pixels are).
  const wholePixels = (dpr) => {
    for (let css = 1; css <= 4; css++) if (Number.isInteger(css * dpr)) return css * dpr;
    return 1;
  };
  // Makes the cell h device pixels high, or as near below as the font's
  // measure allows, with the largest font of that height; its width is the
  // font's, made up to what `wide` accepts by spacing the letters. fill:
  // only if the font's block reaches over its line's top (else null). The
  // browser lays a font's lines out in whole pixels: drawn as text (the DOM
  // renderer), a block that falls short of its line by a fraction of a
  // pixel leaves a seam.
  let chosen = 0;  // the size the last search chose
  function cellOf(h, wide, fill) {
    const dpr = window.devicePixelRatio || 1;
    const heightAt = (size) => {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      return dimensions().cell.height;
    };
    const size = term.options.fontSize;
    const now = dimensions().cell.height;
    if (now > 0 && size > 0 && !(now === h && size === chosen)) {
      // The font's height grows with its size in steps of whole pixels (its
      // ascent and descent each rounded, then the cell's height to device
      // pixels): a step may skip h. By halving, the largest size whose cell
      // is no higher than h, from a guess in proportion. Never below 2 CSS
      // pixels: a font's letters would be no pixel wide.
      const least = 2 / dpr;
      let low = Math.max((size * h) / (now + 3 * dpr), least);
      let high = (size * (h + 3 * dpr)) / now;
      for (let n = 0; n < 8 && low > least && heightAt(low) > h; n++) low = Math.max(low / 1.5, least);
      for (let n = 0; n < 8 && heightAt(high) <= h; n++) high *= 1.5;
      for (let step = 0; step < 12; step++) {
        const mid = (low + high) / 2;
        if (heightAt(mid) <= h) low = mid;
        else high = mid;
      }
      heightAt(low);
      chosen = low;
    }
    if (fill && dimensions().cell.height === h && !covers(term.options.fontSize)) return null;
    let spacing = 0;
    while (spacing < 8 && !wide(dimensions().char.width + spacing)) spacing++;
    if (term.options.letterSpacing !== spacing) term.options.letterSpacing = spacing;
    return dimensions().cell;
  }
  // Whether the block glyph at size reaches over its line's top and to its
  // bottom, as the browser measures them in whole pixels.
  const measure = document.createElement('canvas').getContext('2d');
  function covers(size) {
    if (!measure) return true;
    measure.font = `${size}px ${term.options.fontFamily}`;
    const m = measure.measureText('\u2588');
    return m.actualBoundingBoxAscent > m.fontBoundingBoxAscent && m.actualBoundingBoxDescent >= m.fontBoundingBoxDescent;
  }
  const stage = document.getElementById('stage');
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const unit = wholePixels(dpr);
    const at = stage.getBoundingClientRect();
    const roomW = at.width * dpr;
    const roomH = at.height * dpr;
    const dom = renderer.name === 'dom';
    const high = (h) => (dom ? h % unit : (h * term.rows) % unit) === 0;
    // The DOM renderer's cells are as wide as the font's letters, to a
    // fraction of a pixel: its columns are not laid out on whole pixels.
    const wide = (w) => dom || (w * term.cols) % unit === 0;
    const start = dimensions();
    const aspect = start.char.width / start.cell.height || 0.5;
    // The tallest cell that could fit, then lower until the window fits.
    let h = Math.floor(Math.min(roomH / term.rows, roomW / term.cols / aspect));
    let cell = null;
    // Drawn as text, a few lower heights are tried for one without a seam
    // before the tallest is taken as it is.
    let seamless = dom ? 4 : 0;
    let seamy = null;
    for (let tries = 0; tries < 64 && h / dpr >= 2; tries++, h--) {
      if (!high(h)) continue;
      cell = cellOf(h, wide, seamless > 0);
      if (cell && high(cell.height) && cell.width * term.cols <= roomW && cell.height * term.rows <= roomH) break;
      if (!cell && seamless > 0 && dimensions().cell.width * term.cols <= roomW) seamy ??= h;
      cell = null;
      seamless--;
      if (seamless === 0 && seamy !== null) {
        cell = cellOf(seamy, wide, false);
        break;
      }
    }
    const small = cell === null;
    if (!small) {
      // On whole device pixels of the window, wherever the page's layout
      // puts the stage: a half pixel would blend every edge.
      const near = line.getBoundingClientRect();
      const place = (start, room, size, towardsEnd) => {
        const from = start * dpr;
        const to = towardsEnd ? Math.floor(from + room - size + 0.01) : Math.round(from + (room - size) / 2);
        return (to - from) / dpr;
      };
      // As laid out: the DOM renderer's window is whole CSS pixels.
      const size = core()._renderService.dimensions.css.canvas;
      const width = size.width * dpr;
      const height = size.height * dpr;
      box.style.left = `${place(at.left, roomW, width, near.left >= at.right - 1)}px`;
      box.style.top = `${place(at.top, roomH, height, near.top >= at.bottom - 1)}px`;
    }
    box.style.transform = 'none';
    box.style.visibility = small ? 'hidden' : 'visible';
    if (small !== tooSmall) {
      tooSmall = small;
      show();
    }
  }
  term.onResize(fit);
  window.addEventListener('resize', fit);
  // The stage may change without the window (the page's own layout).
  if (typeof ResizeObserver === 'function') new ResizeObserver(() => fit()).observe(stage);
  fit();

  // Keys belong to the game: the terminal keeps the focus, except for the
  // line's button, and passes on every key a console would (Space and
  // Escape too); the page itself never scrolls (page.css). A key that comes
  // while something else has the focus moves the focus to the terminal
  // first, in time for its character.
  // The hall's offer (hall-offer.js) keeps its own keys too: its name field.
  const own = (target) => target instanceof Element && target.closest('#line button, #hall-offer');
  window.addEventListener('mousedown', (e) => {
    if (own(e.target)) return;
    e.preventDefault();
    term.focus();
  });
  window.addEventListener('keydown', (e) => {
    // Controls hook: a key held down since the game's end does not press
    // the line's button (Play again) by its repeats.
    if (own(e.target)) {
      if (e.repeat) e.preventDefault();
      return;
    }
    if (box.contains(e.target)) return;
    term.focus();
  }, true);
  term.focus();

  // ---- Sound --------------------------------------------------------------

  // Made at the first key: a context made at the first tone starts late, and
  // a browser lets a page sound only after the player did something.
  let audio = null;
  let audioEnd = 0;  // where the last tone ends, in the context's time
  function wakeSound() {
    const Context = window.AudioContext ?? window.webkitAudioContext;
    try {
      if (!audio && Context) audio = new Context();
      if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
    } catch {
      audio = null;  // no sound; the game keeps its time
    }
  }
  window.addEventListener('keydown', wakeSound, true);
  // Controls hook: a touch screen has no keys; its first tap wakes it.
  window.addEventListener('pointerup', wakeSound, true);
  // Controls hook: muted by the page's switch (web/controls.js, through
  // window.gobbla.mute), as gobbla --mute: no tone sounds, and the program
  // waits out each one all the same.
  let muted = false;

  const fadeS = 0.003;
  const volume = 0.08;

  // Any failure of the sound leaves the tone silent: the program waits out
  // its length all the same (host/web/web_host.cpp), as with sound blocked.
  function tone(hz, ms, continues) {
    if (muted) return;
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
    // The key that ends a hold is the player's way back, not the game's.
    if (goOn) return goOn();
    const room = mostTyped - typedBytes();
    if (room <= 0) return;
    // No more than room UTF-16 units encode to no fewer bytes than that.
    const bytes = encoder.encode(data.length > room ? data.slice(0, room) : data);
    typed.push({ bytes: bytes.subarray(0, room), time: performance.now() });
    wake();
  });

  // The title screen's picture (index.html) stands in for the terminal
  // until the program's first frame is drawn, or it is said why there is
  // none. xterm.js draws at the next animation frame: the picture goes in
  // the same one.
  let picture = document.getElementById('first-screen');
  function unveil() {
    if (!picture) return;
    picture.remove();
    picture = null;
  }
  // Words for the line that may come before any frame (the program cannot
  // start, or stopped): the picture goes with them.
  function end(text, button) {
    unveil();
    say(text, button);
  }

  // Frames the terminal has not parsed yet; a hold waits for them.
  let unparsed = 0;
  const parsed = [];
  function write(bytes, then) {
    unparsed++;
    term.write(bytes, () => {
      if (then) then();
      else if (picture) requestAnimationFrame(unveil);
      if (--unparsed === 0) parsed.splice(0).forEach((f) => f());
    });
  }
  const allParsed = () => new Promise((resolve) => (unparsed === 0 ? resolve() : parsed.push(resolve)));

  // ---- What the program says ------------------------------------------------

  // The line shows the program's last words, or the notice that the
  // window is too small; a host that blocks the page's styles is said too.
  function show() {
    const { text, button } = said;
    const notes = [tooSmall ? 'The window is too small for Gobbla' : goOn ? 'Paused: a key or a tap goes on' : text];
    if (blocked.styles && !tooSmall)
      notes.push("the site's host must allow style-src 'unsafe-inline' in its Content-Security-Policy for the maze's colours");
    line.replaceChildren(notes.filter((n) => n).join(' · '));
    if (!button || tooSmall || goOn) return;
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
  // Controls hook: the last game's line, carried over its Play again (in the
  // tab's session storage) and said again in place of the best score, so
  // that the next title still says what the terminal would: "a new best",
  // not only "best N".
  const lastLineKey = 'gobbla.last-game';
  let lastLine = '';
  let carried = '';
  try {
    carried = sessionStorage.getItem(lastLineKey) ?? '';
    sessionStorage.removeItem(lastLineKey);
  } catch {
    // no session storage: the best score alone is said
  }
  // The page as it came, without the test's or demo's keys.
  const playAgain = {
    label: 'Play again',
    action: () => {
      try {
        if (lastLine) sessionStorage.setItem(lastLineKey, lastLine);
      } catch {
        // not carried
      }
      location.assign(location.pathname);
    },
  };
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
      if (typed.length || page.hidden) return resolve();
      keyWaiter = resolve;
      if (ms >= 0) setTimeout(() => keyWaiter === resolve && wake(), ms);
    }),
    best: (best) => say(carried || (best >= 0 ? `best ${best}` : '')),
    // The program's own score line, as gobbla prints it, and why the best
    // score was not kept ('' when it was, or when none is kept). game: the
    // game just played, {score, recording}, or null (a replay): kept for the
    // hall of fame's offer.
    ended: (text, warning, replayed, game) => {
      window.gobbla.lastGame = game;
      const words = warning ? `${text} (${warning})` : text;
      if (!replayed) lastLine = words;  // controls hook: carried by Play again
      say(words, replayed ? play : playAgain);
      // The hall of fame's offer (hall-offer.js), for a game played here.
      if (game && window.gobblaHall) window.gobblaHall.offer(game, document.body);
    },
    endOfRecording: () => say('End of the recording', play),
    refused: (why) => say(`Gobbla cannot start: ${why}`, play),
    // The runner's warning about the address's key script, which plays.
    warned: (why) => say(why),
    sleep: (ms) => new Promise((resolve) => {
      if (page.hidden) return resolve();
      const sleeper = () => {
        clearTimeout(timer);
        sleepers.delete(sleeper);
        resolve();
      };
      const timer = setTimeout(sleeper, ms);
      sleepers.add(sleeper);
    }),
    hidden: document.hidden,
    goOn: () => new Promise((resolve) => {
      goOn = () => {
        if (page.hidden) return;
        goOn = null;
        show();
        resolve();
      };
      show();
    }),
    hold: (t) => allParsed().then(() => new Promise((resolve) => {
      test.held = t;
      test.release = () => {
        test.held = test.release = null;
        resolve();
      };
    })),
  };

  // Hidden, the page wakes the game from its wait, and the host holds it
  // until the player is back; a tap goes on as a key does.
  const sleepers = new Set();
  document.addEventListener('visibilitychange', () => {
    page.hidden = document.hidden;
    if (!page.hidden) return;
    wake();
    [...sleepers].forEach((s) => s());
  });
  window.addEventListener('pointerdown', () => goOn && goOn(), true);

  // The program's arguments, which it reads with their lengths (a key
  // script may hold any byte, NUL too): not through main's argv.
  page.arguments = [];
  if (params.has('keys')) page.arguments.push('--keys', params.get('keys'));
  if (params.has('hold')) page.arguments.push('--hold', params.get('hold'));

  // For tests, and for a look from the browser's console.
  window.gobbla = {
    term,
    test,
    typed,
    typedBytes,
    get renderer() { return renderer.name; },
    release: () => test.release && test.release(),
    // Controls hook: the sound's switch (web/controls.js).
    mute: (on) => { muted = on; },
  };

  if (typeof createGobbla !== 'function') {
    end('Gobbla cannot start: its program (game.js) did not load.');
    return;
  }
  // A refusal of the address's key script comes before any frame: the
  // picture goes with it.
  const refused = page.refused;
  page.refused = (why) => {
    unveil();
    refused(why);
  };
  // A WebAssembly module refused by the host's policy fails as a compile
  // error that names the policy.
  const cannotStart = (e) => blocked.wasm || /Content Security Policy|wasm-unsafe-eval|'unsafe-eval'/.test(String(e));
  let started = false;
  createGobbla({
    page,
    onRuntimeInitialized: () => { started = true; },
    onAbort: (what) => end(!started && cannotStart(what) ? `Gobbla cannot start: ${wasmBlocked}` : `Gobbla stopped: ${what}`,
      started ? playAgain : null),
  }).catch((e) => end(`Gobbla cannot start: ${cannotStart(e) ? wasmBlocked : e}`));
})();

// Offline: the service worker (sw.js) keeps the site's files, so that the
// next start plays without a network, and brings a changed site at the
// start after it. Registered once the page has loaded, not to compete with
// it. Where there is none (a file:// address, an old browser, one that
// blocks it or refuses its storage) the page is just as it was.
(function () {
  try {
    if (!/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) return;
    const register = () => navigator.serviceWorker.register('sw.js').catch(() => {});
    if (document.readyState === 'complete') register();
    else window.addEventListener('load', register);
  } catch {
    // navigator.serviceWorker refused (a browser's privacy setting)
  }
})();
