// The demo page: a run recorded by `gobbla-headless --cast` played with
// asciinema-player, in the console's palette. demo.html?cast=NAME.cast plays
// NAME.cast from beside this page (default: demo.cast); only such plain
// names, so that a link cannot point the player anywhere else.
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
  line.append(`${name} · `, link);
  window.player = AsciinemaPlayer.create(name, document.getElementById('player'), {
    theme: 'console',
    fit: 'both',
    preload: true,
    terminalFontFamily: '"DejaVu Sans Mono", Consolas, Menlo, monospace',
    terminalLineHeight: 1.0,
  });
})();
