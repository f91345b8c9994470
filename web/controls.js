// The page's controls, beside the game: the sound's switch, and the game
// steered without a keyboard, by swipes and taps on a touch screen, the
// on-screen pad and a gamepad. Each types into the terminal what its key
// would (term.input, the path of every key typed: page.js's queue), so the
// game reads only the bytes a console gives, an arrow as 224 then 72, 80,
// 75 or 77 once the host has decoded the terminal's sequence. Loaded after
// page.js, whose window.gobbla it uses.
'use strict';

(function () {
  const gobbla = window.gobbla;
  if (!gobbla) return;
  const term = gobbla.term;
  const root = document.documentElement;

  // ---- Keys, as the terminal types them ---------------------------------------

  const arrowLetters = { up: 'A', down: 'B', right: 'C', left: 'D' };
  // A direction or 'key': the key that is no arrow, Enter (any key leaves
  // the title and the Game Over screen).
  function press(what) {
    if (what === 'key') {
      term.input('\r', false);
      return;
    }
    // As xterm.js sends the arrow itself, in the cursor keys' mode of the moment.
    const intro = term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[';
    term.input(intro + arrowLetters[what], false);
  }
  // Which way a move of dx, dy points.
  const way = (dx, dy) => (Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'right' : 'left') : (dy > 0 ? 'down' : 'up'));

  // ---- Sound --------------------------------------------------------------

  // Muted or not, kept across reloads. Muted, the page sounds no tone and
  // the program waits out each one all the same: the game keeps its pace.
  const muteKey = 'gobbla.mute';
  const mute = document.getElementById('mute');
  const storedMute = () => {
    try {
      return localStorage.getItem(muteKey) === 'on';
    } catch {
      return false;  // no storage: sound on, as at a first visit
    }
  };
  function setMuted(on) {
    gobbla.mute(on);
    if (mute) mute.checked = on;
  }
  setMuted(storedMute());
  mute?.addEventListener('change', () => {
    setMuted(mute.checked);
    try {
      localStorage.setItem(muteKey, mute.checked ? 'on' : 'off');
    } catch {
      // kept for this visit only
    }
  });

  // ---- Touch: swipes, taps and the pad ---------------------------------------

  // The page's own links and buttons take their taps; everywhere else a
  // touch steers.
  const ownTarget = (t) => t instanceof Element && t.closest('a, button, input, label');
  // No soft keyboard: the terminal's hidden textarea takes the keys of a
  // real keyboard only.
  term.textarea?.setAttribute('inputmode', 'none');
  const touched = () => root.classList.add('touched');
  if (matchMedia('(pointer: coarse)').matches) touched();

  // How far a finger goes before it steers, in CSS pixels: a tenth of an
  // inch or so, past a tap's wobble.
  const reach = 24;
  let swipe = null;  // the finger that steers: its id, where it last turned, which way
  document.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || ownTarget(e.target) || (swipe && swipe.id !== e.pointerId)) return;
    touched();
    // No mouse events after it: they would focus the terminal.
    e.preventDefault();
    swipe = { id: e.pointerId, x: e.clientX, y: e.clientY, way: null };
  });
  document.addEventListener('pointermove', (e) => {
    if (!swipe || e.pointerId !== swipe.id) return;
    const dx = e.clientX - swipe.x;
    const dy = e.clientY - swipe.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < reach) return;
    // One turn a way: a long swipe is one arrow, as a key press is.
    const w = way(dx, dy);
    if (w !== swipe.way) press(w);
    Object.assign(swipe, { x: e.clientX, y: e.clientY, way: w });
  });
  document.addEventListener('pointerup', (e) => {
    if (!swipe || e.pointerId !== swipe.id) return;
    if (!swipe.way) press('key');
    swipe = null;
  });
  document.addEventListener('pointercancel', (e) => {
    if (swipe && e.pointerId === swipe.id) swipe = null;
  });

  // The pad's buttons press their key as the finger lands; a click that no
  // pointer made (a keyboard's, a screen reader's) presses it too.
  for (const button of document.querySelectorAll('#pad button[data-key]')) {
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      touched();
      press(button.dataset.key);
    });
    button.addEventListener('click', (e) => {
      if (e.detail === 0) press(button.dataset.key);
    });
  }

  // ---- Gamepads ---------------------------------------------------------------

  // Read on each animation frame while a pad is connected, and only then.
  // Edges only: a direction held is one arrow, a button held one key. The
  // d-pad (standard mapping: buttons 12 to 15) or the left stick steers;
  // any other button is the key.
  const dpad = { 12: 'up', 13: 'down', 14: 'left', 15: 'right' };
  // A stick steers once pushed past half way, and lets go below a third:
  // one resting near the edge does not flicker into presses.
  const stickPush = 0.5;
  const stickLetGo = 0.3;
  const pads = new Map();  // a pad's index: the way it pointed, its buttons held
  let polling = false;
  const connected = () => (navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p) : []);
  function pointing(pad, was) {
    for (const [i, w] of Object.entries(dpad)) if (pad.buttons[i]?.pressed) return w;
    const x = pad.axes[0] ?? 0;
    const y = pad.axes[1] ?? 0;
    return Math.max(Math.abs(x), Math.abs(y)) < (was ? stickLetGo : stickPush) ? null : way(x, y);
  }
  function poll() {
    const list = connected();
    if (list.length === 0) {
      polling = false;
      pads.clear();
      return;
    }
    for (const pad of list) {
      const was = pads.get(pad.index) ?? { way: null, held: [] };
      const w = pointing(pad, was.way);
      if (w && w !== was.way) press(w);
      const held = pad.buttons.map((b, i) => b.pressed && !(i in dpad));
      if (held.some((h, i) => h && !was.held[i])) press('key');
      pads.set(pad.index, { way: w, held });
    }
    requestAnimationFrame(poll);
  }
  function startPolling() {
    if (polling) return;
    polling = true;
    requestAnimationFrame(poll);
  }
  window.addEventListener('gamepadconnected', startPolling);
  if (connected().length) startPolling();

  // ---- The stage's shape ---------------------------------------------------------

  // The stage takes the console window's shape (page.css), so that the line
  // and the controls sit right beside the game: the shape the font gives
  // it, measured large, not the shape of the moment. Cells of whole pixels
  // make it a little narrower or wider at each size, and a stage of the
  // last size's shape would hold the next one back. What a pixel more a
  // cell's height (or a column's width) gives it is the room the stage
  // leaves over that shape; the page then places the console in the stage
  // (page.js). Fitted again once the shape has changed.
  const ruler = document.createElement('canvas').getContext('2d');
  let aspect = 0;
  function shape() {
    if (!ruler) return;
    ruler.font = `100px ${term.options.fontFamily}`;
    const m = ruler.measureText('W');
    const w = m.width / 100;
    const h = (m.fontBoundingBoxAscent + m.fontBoundingBoxDescent) / 100;
    const a = (term.cols * w) / (term.rows * h);
    if (!(a > 0) || Math.abs(a - aspect) < 1e-3) return;
    aspect = a;
    root.style.setProperty('--console-aspect', String(a));
    root.style.setProperty('--console-wider', `${(term.cols * w) / h}px`);
    root.style.setProperty('--console-taller', `${(term.rows * h) / w}px`);
    window.dispatchEvent(new Event('resize'));
  }
  term.onResize(shape);
  shape();
})();
