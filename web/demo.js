// The demo page: a run recorded by `gobbla-headless --cast` played with
// asciinema-player, in the console's palette. demo.html?cast=ADDRESS plays
// one of two kinds of cast (default: demo.cast):
//   NAME.cast           a file beside this page, the site's own;
//   api/games/ID/cast   a game in the hall of fame (hall-offer.js says where
//                       the hall is), with its name and score above it.
// Nothing else: a link cannot point the player at any other address.
//
// The cast is fetched and checked here before the player is given it: a
// file that is missing, unreadable or not a cast the player can show is
// said in words, not left to the player's error glyph (a header of absurd
// size would stop the player's terminal inside).
'use strict';

(function () {
  const line = document.getElementById('line');
  const about = document.getElementById('about');
  const name = new URLSearchParams(location.search).get('cast') ?? 'demo.cast';
  const beside = /^[A-Za-z0-9][A-Za-z0-9._-]*\.cast$/.test(name);
  const game = /^api\/games\/([1-9][0-9]{0,17})\/cast$/.exec(name);
  const link = document.createElement('a');
  link.href = 'index.html';
  link.textContent = 'Play Gobbla';
  const say = (...text) => line.replaceChildren(...text, ' · ', link);
  if (!beside && !game) {
    say('cast= takes the name of a .cast file beside this page (letters, digits, . _ -), or a game of the hall: api/games/ID/cast');
    return;
  }
  // Where the hall is (hall-offer.js); the site's own api/ without it.
  const hall = (path) => (window.gobblaHall?.api ?? ((p) => p))(path);
  const address = game ? hall(name) : name;
  // How the cast is named on the page: its file, or the hall's game.
  const called = game ? `the hall's game ${game[1]}` : name;

  // The largest terminal a cast may ask for: the compositor's
  // (host/screen/compositor.h), more than any screen shows.
  const mostCols = 1024;
  const mostRows = 512;

  // Why text is not an asciicast version 2 the player can show, or ''.
  function wrong(text) {
    if (text === '') return `${called} is empty, not a cast`;
    const lines = text.split('\n');
    let header;
    try {
      header = JSON.parse(lines[0]);
    } catch {
      return `${called} is not a cast: its first line is not an asciicast header`;
    }
    if (header === null || typeof header !== 'object' || Array.isArray(header))
      return `${called} is not a cast: its first line is not an asciicast header`;
    if (header.version !== 2) return `${called} is not a cast of version 2, which the player shows`;
    const { width, height } = header;
    const within = (n, most) => Number.isInteger(n) && n >= 1 && n <= most;
    if (!within(width, mostCols) || !within(height, mostRows))
      return `${called} asks for a terminal of ${width} by ${height}, not 1 to ${mostCols} by 1 to ${mostRows}`;
    let events = 0;
    for (let i = 1; i < lines.length; i++) {
      if (lines[i].trim() === '') continue;
      let e;
      try {
        e = JSON.parse(lines[i]);
      } catch {
        e = null;
      }
      if (!Array.isArray(e) || e.length < 3 || typeof e[0] !== 'number' || !(e[0] >= 0) ||
          typeof e[1] !== 'string' || typeof e[2] !== 'string')
        return `${called} is not a cast: line ${i + 1} is not an event`;
      events++;
    }
    return events === 0 ? `${called} has no events to play` : '';
  }

  // A hall's game: who played it and what it reached, above the player.
  // The name is the player's own text, shown as text.
  function tell(entry) {
    if (!entry || typeof entry.name !== 'string') return;
    const who = document.createElement('bdi');
    who.className = 'who';
    who.textContent = entry.name;
    const what = [`score ${entry.score}`, `level ${entry.level}`];
    if (Number.isInteger(entry.rank)) what.unshift(`rank ${entry.rank}`);
    about.replaceChildren(who, ` · ${what.join(' · ')}`);
    document.body.classList.add('entry');
  }
  if (game) {
    fetch(hall(`api/games/${game[1]}`), { cache: 'no-cache' })
      .then((r) => (r.ok ? r.json() : null))
      .then(tell, () => {});
  }

  fetch(address, { cache: 'no-cache' })
    .then((response) => {
      if (response.status === 404) throw new Error(game ? `the hall has no game ${game[1]}` : `no cast named ${name}`);
      if (!response.ok) throw new Error(`${called} cannot be read (the server answers ${response.status})`);
      return response.text();
    }, () => { throw new Error(`${called} cannot be read: the server does not answer`); })
    .then((text) => {
      const why = wrong(text);
      if (why) throw new Error(why);
      say(game ? hallLink() : name);
      window.player = AsciinemaPlayer.create({ data: text }, document.getElementById('player'), {
        theme: 'console',
        fit: 'both',
        preload: true,
        // The game hides the terminal's cursor from its first frame on;
        // before it the player would show its own, a grey block.
        cursorMode: 'hidden',
        terminalFontFamily: '"DejaVu Sans Mono", Consolas, Menlo, monospace',
        terminalLineHeight: 1.0,
      });
    })
    .catch((e) => say(e.message));

  function hallLink() {
    const a = document.createElement('a');
    a.href = 'hall.html';
    a.textContent = 'The hall of fame';
    return a;
  }
})();
