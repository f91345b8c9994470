// The hall of fame's page: one page of the table from the hall's
// api/scores (hall-offer.js says where the hall is), best first, with
// previous and next pages as plain links (hall.html?offset=K), and a link
// from each entry to its recording on the demo page. Everything the hall
// sends is shown as text, never as markup: a name may hold anything.
'use strict';

(function () {
  const perPage = 20;
  const status = document.getElementById('hall-status');
  const table = document.getElementById('hall');
  const body = table.querySelector('tbody');
  const pages = document.getElementById('hall-pages');

  const asked = Number(new URLSearchParams(location.search).get('offset') ?? 0);
  const offset = Number.isInteger(asked) && asked >= 0 ? asked : 0;

  const say = (...what) => status.replaceChildren(...what);

  function link(text, href) {
    const a = document.createElement('a');
    a.textContent = text;
    a.href = href;
    return a;
  }
  const at = (k) => (k > 0 ? `hall.html?offset=${k}` : 'hall.html');

  function cell(row, text) {
    const td = document.createElement('td');
    if (text instanceof Node) td.append(text);
    else td.textContent = String(text);
    row.append(td);
    return td;
  }

  // A date as the hall gives it (UTC, 2027-01-02T18:30:00Z): its day, the
  // time kept for a pointer's hover and for machines.
  function date(text) {
    const t = document.createElement('time');
    const s = String(text ?? '');
    t.textContent = /^\d{4}-\d\d-\d\dT/.test(s) ? s.slice(0, 10) : s;
    if (s) {
      t.dateTime = s;
      t.title = s.replace('T', ' ').replace('Z', ' UTC');
    }
    return t;
  }

  const whole = (n) => Number.isInteger(n) && n >= 0;

  function show(page) {
    const entries = page.entries.filter((e) => e && typeof e === 'object');
    body.replaceChildren();
    for (const e of entries) {
      const row = document.createElement('tr');
      if (whole(e.id)) row.id = `game-${e.id}`;
      cell(row, whole(e.rank) ? e.rank : '');
      const name = cell(row, typeof e.name === 'string' ? e.name : '');
      name.className = 'name';
      // A right-to-left name stays within its cell and keeps its own order.
      name.dir = 'auto';
      cell(row, whole(e.score) ? e.score : '');
      cell(row, whole(e.level) ? e.level : '');
      cell(row, date(e.date));
      if (whole(e.id)) {
        const watch = link('Watch', `demo.html?cast=api/games/${e.id}/cast`);
        watch.setAttribute('aria-label', `Watch the game of rank ${e.rank}`);
        cell(row, watch);
      } else {
        cell(row, '');
      }
      body.append(row);
    }
    const total = page.total;
    table.hidden = entries.length === 0;
    if (total === 0) {
      say('No games in the hall yet: ', link('play one', 'index.html'), ' and put it in.');
    } else if (entries.length === 0) {
      say(`No games from ${offset + 1} on: the hall holds ${total}. `, link('The first page', at(0)));
    } else {
      status.textContent = `Games ${offset + 1} to ${offset + entries.length} of ${total}`;
    }
    const previous = document.getElementById('hall-previous');
    const next = document.getElementById('hall-next');
    const hasPrevious = offset > 0 && total > 0;
    const hasNext = offset + entries.length < total && entries.length > 0;
    if (hasPrevious) previous.href = at(Math.max(0, Math.min(offset, total) - perPage));
    else previous.removeAttribute('href');
    if (hasNext) next.href = at(offset + perPage);
    else next.removeAttribute('href');
    previous.setAttribute('aria-disabled', String(!hasPrevious));
    next.setAttribute('aria-disabled', String(!hasNext));
    document.getElementById('hall-where').textContent = entries.length ? `${offset + 1} to ${offset + entries.length}` : '';
    pages.hidden = !hasPrevious && !hasNext;
    // The entry the address names (the offer's link) once it is there.
    const target = location.hash && document.getElementById(location.hash.slice(1));
    if (target) target.scrollIntoView({ block: 'center' });
  }

  const notAnswering = (why) => say(`The hall of fame does not answer just now (${why}): try again later. `,
    link('Play Gobbla', 'index.html'));

  // Where the hall is (hall-offer.js); the site's own api/ without it.
  const api = window.gobblaHall?.api ?? ((path) => path);
  fetch(api(`api/scores?offset=${offset}&limit=${perPage}`), {
    cache: 'no-store',
    signal: AbortSignal.timeout(20000),
  }).then(async (r) => {
    if (r.status === 404) {
      say('There is no hall of fame on this site. ', link('Play Gobbla', 'index.html'));
      return;
    }
    let page = null;
    try {
      page = JSON.parse(await r.text());
    } catch {
      // not the hall's answer
    }
    if (!r.ok) {
      notAnswering(typeof page?.error === 'string' ? `${r.status}: ${page.error}` : `it answers ${r.status}`);
      return;
    }
    if (!page || !Array.isArray(page.entries) || !whole(page.total)) {
      notAnswering('its answer is not a page of scores');
      return;
    }
    show(page);
  }, () => notAnswering('no answer'));
})();
