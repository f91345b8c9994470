// The demo page: a run recorded by `gobbla-headless --cast` played with
// asciinema-player, in the console's palette. demo.html?cast=NAME.cast plays
// NAME.cast from beside this page (default: demo.cast); only such plain
// names, so that a link cannot point the player anywhere else.
//
// The cast is fetched and checked here before the player is given it: a
// file that is missing, unreadable or not a cast the player can show is
// said in words, not left to the player's error glyph (a header of absurd
// size would stop the player's terminal inside).
'use strict';

(function () {
  const line = document.getElementById('line');
  const name = new URLSearchParams(location.search).get('cast') ?? 'demo.cast';
  if (!/^[A-Za-z0-9][A-Za-z0-9._-]*\.cast$/.test(name)) {
    line.textContent = 'cast= takes the name of a .cast file beside this page (letters, digits, . _ -)';
    return;
  }
  const link = document.createElement('a');
  link.href = 'index.html';
  link.textContent = 'Play Gobbla';
  const say = (text) => line.replaceChildren(`${text} · `, link);

  // The largest terminal a cast may ask for: the compositor's
  // (host/screen/compositor.h), more than any screen shows.
  const mostCols = 1024;
  const mostRows = 512;

  // Why text is not an asciicast version 2 the player can show, or ''.
  function wrong(text) {
    if (text === '') return `${name} is empty, not a cast`;
    const lines = text.split('\n');
    let header;
    try {
      header = JSON.parse(lines[0]);
    } catch {
      return `${name} is not a cast: its first line is not an asciicast header`;
    }
    if (header === null || typeof header !== 'object' || Array.isArray(header))
      return `${name} is not a cast: its first line is not an asciicast header`;
    if (header.version !== 2) return `${name} is not a cast of version 2, which the player shows`;
    const { width, height } = header;
    const within = (n, most) => Number.isInteger(n) && n >= 1 && n <= most;
    if (!within(width, mostCols) || !within(height, mostRows))
      return `${name} asks for a terminal of ${width} by ${height}, not 1 to ${mostCols} by 1 to ${mostRows}`;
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
        return `${name} is not a cast: line ${i + 1} is not an event`;
      events++;
    }
    return events === 0 ? `${name} has no events to play` : '';
  }

  fetch(name, { cache: 'no-cache' })
    .then((response) => {
      if (response.status === 404) throw new Error(`no cast named ${name}`);
      if (!response.ok) throw new Error(`${name} cannot be read (the server answers ${response.status})`);
      return response.text();
    }, () => { throw new Error(`${name} cannot be read: the server does not answer`); })
    .then((text) => {
      const why = wrong(text);
      if (why) throw new Error(why);
      say(name);
      window.player = AsciinemaPlayer.create({ data: text }, document.getElementById('player'), {
        theme: 'console',
        fit: 'both',
        preload: true,
        terminalFontFamily: '"DejaVu Sans Mono", Consolas, Menlo, monospace',
        terminalLineHeight: 1.0,
      });
    })
    .catch((e) => say(e.message));
})();
