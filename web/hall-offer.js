// The hall of fame's offer on the game's page, and where the site's pages
// find the hall (the hall page and the demo page load this script too).
//
// After a game played here, window.gobblaHall.offer(game, container) puts
// a small form in container: a name and "Put it in the hall". Nothing is
// sent unless the player asks. The hall (gobbla-hall) replays the game
// itself and decides; the name's checks here only save a round trip.
//
// The hall is the site's own api/ by default; a page's
// <meta name="gobbla-hall" content="URL"> puts it elsewhere (that hall must
// then allow this site's requests, and the site's Content-Security-Policy
// its address in connect-src). A site with no hall (a static host answers
// 404) is said so once, and the page plays on as before.
'use strict';

(function () {
  // The most characters (code points) a name may have, as the hall counts.
  const mostCharacters = 32;
  const nameKey = 'gobbla.hall-name';

  // Called by the site's scripts; returns the absolute address of path
  // (e.g. 'api/scores') at the hall.
  function api(path) {
    const meta = document.querySelector('meta[name="gobbla-hall"]');
    const base = new URL(meta?.content?.trim() || '.', location.href);
    if (!base.pathname.endsWith('/')) base.pathname += '/';
    return new URL(path, base).href;
  }

  // Called by the offer's form before it sends; returns why the hall would
  // refuse name, or '' when it may stand: the hall's own rules, as far as a
  // browser's Unicode tables tell them.
  function nameProblem(name) {
    if (name === '') return 'the name is empty';
    if (typeof name.isWellFormed === 'function' && !name.isWellFormed()) return 'the name is not valid text';
    const characters = [...name];
    if (characters.length > mostCharacters) return `the name is longer than ${mostCharacters} characters`;
    if (/^\p{M}/u.test(name)) return 'the name begins with a combining mark';
    for (let i = 0; i < characters.length; i++) {
      const c = characters[i];
      const code = c.codePointAt(0);
      if (/\p{Cc}/u.test(c)) return 'the name holds a control character';
      if (code === 0x2028 || code === 0x2029) return 'the name holds a line or paragraph separator';
      if ((code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) === 0xfffe) return 'the name holds a noncharacter';
      if (/\p{Co}/u.test(c)) return 'the name holds a private-use character';
      if (code === 0x200d) {
        // The joiner only inside an emoji sequence.
        const pictograph = (d) => d !== undefined && /\p{Extended_Pictographic}|\p{Emoji_Modifier}/u.test(d);
        if (!pictograph(characters[i - 1]) || !pictograph(characters[i + 1]))
          return 'the name holds a zero width joiner outside an emoji sequence';
        continue;
      }
      if (/\p{Cf}/u.test(c) || /[\u034f\u115f\u1160\u17b4\u17b5\u180b-\u180f\u2800\u3164\ufe00-\ufe0f\uffa0]/u.test(c) ||
          (code >= 0xe0000 && code <= 0xe01ef))
        return 'the name holds an invisible character';
    }
    if (/^\p{Zs}*$/u.test(name)) return 'the name is blank: it holds only spaces';
    return '';
  }

  // The first mostCharacters characters of text: the field's maxlength
  // counts UTF-16 units, an emoji two or more.
  const clip = (text) => {
    const characters = [...text];
    return characters.length > mostCharacters ? characters.slice(0, mostCharacters).join('') : text;
  };

  // Seconds a busy hall asks to wait (Retry-After: seconds or a date), or null.
  function retryAfter(response) {
    const value = response.headers.get('Retry-After');
    if (!value) return null;
    if (/^\d+$/.test(value.trim())) return Number(value);
    const at = Date.parse(value);
    return Number.isNaN(at) ? null : Math.max(0, Math.ceil((at - Date.now()) / 1000));
  }

  const remembered = () => {
    try {
      return localStorage.getItem(nameKey) ?? '';
    } catch {
      return '';
    }
  };
  const remember = (name) => {
    try {
      localStorage.setItem(nameKey, name);
    } catch {
      // a name not kept is typed again next time
    }
  };

  // The hall's answer's body as JSON, or null.
  const json = (response) => response.text().then((text) => {
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  }, () => null);

  // Whether the hall is there: null until asked, then true or false. A
  // site without one is said so once a page.
  let present = null;
  let absenceSaid = false;

  function styleOnce() {
    if (document.getElementById('hall-offer-style')) return;
    const link = document.createElement('link');
    link.id = 'hall-offer-style';
    link.rel = 'stylesheet';
    link.href = 'hall-offer.css';
    document.head.append(link);
  }

  // An element with its text (always as text: a hall's words are data).
  function element(tag, props = {}, text = '') {
    const e = document.createElement(tag);
    Object.assign(e, props);
    if (text) e.textContent = text;
    return e;
  }

  // Called by the page when a game ends (page.js's ended); game is
  // {score, recording} for a game played here, null for a replay. Puts the
  // offer in container (default: the page's body), replacing an earlier
  // one; returns a promise that settles once the offer is shown (or the
  // hall's absence said). Never throws.
  async function offer(game, container = document.body) {
    try {
      document.getElementById('hall-offer')?.remove();
      if (!game || typeof game.recording !== 'string' || !Number.isInteger(game.score)) return;
      if (present === false) return;
      focusBefore = document.activeElement;
      styleOnce();
      const box = element('section', { id: 'hall-offer', className: 'hall-offer' });
      box.setAttribute('aria-label', 'The hall of fame');
      // Keys and clicks here are the form's: the game's page would take
      // them for the game (and its terminal the focus).
      for (const type of ['keydown', 'keyup', 'keypress', 'mousedown', 'pointerdown', 'touchstart'])
        box.addEventListener(type, (e) => e.stopPropagation());
      const status = element('p', { className: 'hall-status' });
      status.setAttribute('role', 'status');
      box.append(status);
      container.append(box);

      if (present === null) {
        status.textContent = 'Looking for the hall of fame…';
        present = await probe();
      }
      if (!present) {
        if (absenceSaid) {
          box.remove();
          return;
        }
        absenceSaid = true;
        status.textContent = 'No hall of fame here: this site keeps no scores but yours in this browser.';
        box.append(closeButton(box, 'OK'));
        return;
      }
      status.textContent = '';
      box.prepend(form(game, box, status));
    } catch (e) {
      // The offer is extra: the page goes on without it.
      console.warn('gobbla: the hall offer failed:', e);
    }
  }

  // Whether a hall answers at the hall's address: a page of scores, as
  // JSON. A 404, a page that is not JSON or no answer: no hall.
  async function probe() {
    try {
      const r = await fetch(api('api/scores?offset=0&limit=1'), { cache: 'no-store', signal: AbortSignal.timeout(15000) });
      if (r.status === 404) return false;
      const body = await json(r);
      // A busy or failing hall is there all the same: sending will say.
      return r.ok ? body !== null && typeof body === 'object' && 'total' in body : body !== null;
    } catch {
      return false;
    }
  }

  // Closing the offer gives the focus back to where it was when the offer
  // came (the page's Play again, or the game).
  let focusBefore = null;
  function closeButton(box, label) {
    const b = element('button', { type: 'button', className: 'hall-close' }, label);
    b.addEventListener('click', () => {
      box.remove();
      if (focusBefore?.isConnected) focusBefore.focus({ preventScroll: true });
    });
    return b;
  }

  function form(game, box, status) {
    const f = element('form', { className: 'hall-form', noValidate: true });
    const heading = element('p', { className: 'hall-heading' }, `Score ${game.score}: put it in the hall of fame?`);
    const label = element('label', { htmlFor: 'hall-name' }, 'Your name');
    const input = element('input', {
      id: 'hall-name', name: 'name', type: 'text', autocomplete: 'nickname', spellcheck: false,
      maxLength: mostCharacters * 2, value: clip(remembered()),
    });
    input.setAttribute('autocapitalize', 'off');
    input.addEventListener('input', (e) => {
      if (!e.isComposing && [...input.value].length > mostCharacters) input.value = clip(input.value);
    });
    const send = element('button', { type: 'submit', className: 'hall-send' }, 'Put it in the hall');
    f.append(heading, label, input, send, closeButton(box, 'Not now'));
    let waitUntil = 0;
    f.addEventListener('submit', async (e) => {
      e.preventDefault();
      if (send.disabled) return;
      const name = clip(input.value);
      const why = nameProblem(name);
      if (why) {
        status.textContent = `${why[0].toUpperCase()}${why.slice(1)}.`;
        input.focus();
        return;
      }
      if (Date.now() < waitUntil) return;
      send.disabled = true;
      input.readOnly = true;
      status.textContent = 'The hall replays your game to check it…';
      const done = await submit(name, game, status, box);
      input.readOnly = false;
      if (done.finished) {
        f.remove();
        return;
      }
      const wait = done.retryAfter ?? 0;
      waitUntil = Date.now() + wait * 1000;
      setTimeout(() => { send.disabled = false; }, wait * 1000);
    });
    return f;
  }

  // Sends the game; says the hall's answer in status. Returns whether the
  // offer is over (finished) and how long a busy hall asks to wait.
  async function submit(name, game, status, box) {
    let r;
    try {
      r = await fetch(api('api/games'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name, recording: game.recording, score: game.score }),
        cache: 'no-store',
        // The hall may take a minute to replay a game when it is busy.
        signal: AbortSignal.timeout(120000),
      });
    } catch {
      status.textContent = 'The hall of fame does not answer: try again later.';
      return { finished: false };
    }
    const body = await json(r) ?? {};
    const error = typeof body.error === 'string' ? body.error : '';
    if ((r.status === 201 || r.status === 200) && Number.isInteger(body.rank)) {
      remember(name);
      status.replaceChildren(
        `${r.status === 201 ? 'In the hall' : 'Already in the hall'}: rank ${body.rank}, score ${body.score}, level ${body.level}. `,
        hallLink(body),
      );
      box.append(closeButton(box, 'Close'));
      return { finished: true };
    }
    if (r.status === 422) {
      const score = Number.isInteger(body.score) ? body.score : '?';
      status.textContent = `The hall replayed this game to a score of ${score}, not ${game.score}: it was not put in.`;
      box.append(closeButton(box, 'Close'));
      return { finished: true };
    }
    if (r.status === 429 || r.status === 503) {
      const wait = retryAfter(r);
      status.textContent = `The hall of fame is busy${error ? ` (${error})` : ''}: try again ` +
        (wait ? `in ${wait} second${wait === 1 ? '' : 's'}.` : 'later.');
      return { finished: false, retryAfter: wait };
    }
    if (r.status === 404 && !error) {
      present = false;
      status.textContent = 'No hall of fame here: this site keeps no scores but yours in this browser.';
      box.append(closeButton(box, 'OK'));
      return { finished: true };
    }
    if (r.status === 413) {
      status.textContent = `The game is too long for this hall${error ? ` (${error})` : ''}.`;
      box.append(closeButton(box, 'Close'));
      return { finished: true };
    }
    status.textContent = `The hall refused it: ${error || `it answered ${r.status}`}.`;
    return { finished: false };
  }

  // The hall page at the page that shows the entry.
  function hallLink(entry) {
    const perPage = 20;
    const a = element('a', {}, 'See the hall');
    const offset = Math.floor((entry.rank - 1) / perPage) * perPage;
    a.href = `hall.html${offset ? `?offset=${offset}` : ''}#game-${entry.id}`;
    return a;
  }

  // Called by the page when a new game starts without a reload: the last
  // game's offer goes.
  const close = () => document.getElementById('hall-offer')?.remove();

  window.gobblaHall = { offer, close, api, nameProblem, mostCharacters };
})();
