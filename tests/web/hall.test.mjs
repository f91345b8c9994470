// The hall of fame's pages in a real browser: the hall page, the offer on
// the game's page and the demo page playing a hall's game, against a fake
// hall of the test's own (node's http on 127.0.0.1: the site, and canned
// answers for api/), and the site with no hall at all (the static server:
// 404 for api/). The real server end to end is in hall-e2e.test.mjs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';
import { openPage, start, waitForScreen, pagesAtOnce, slowMs } from './browser.mjs';
import { site } from './paths.mjs';
import { serve, sitePolicy } from '../../tools/serve-web.mjs';

let env;
let files;  // the site's files, which every fake hall hands its other requests to
before(async () => {
  env = await start();
  files = await serve(site);
});
after(async () => {
  await env?.stop();
  if (files) await new Promise((done) => files.close(done));
});

// A hall on a free port: api(request) answers what is under /api/ with
// [status, body (an object is sent as JSON), headers], 'drop' (the
// connection cut: a network error) or nothing (404); the rest is the
// site's. Every api request is kept in requests; every answer carries
// headers.
async function fakeHall(api, headers = {}) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (!url.pathname.startsWith('/api/')) {
      const up = request({ host: '127.0.0.1', port: files.address().port, path: req.url, method: req.method, headers: req.headers },
        (answer) => {
          res.writeHead(answer.statusCode, { ...answer.headers, ...headers });
          answer.pipe(res);
        });
      up.on('error', () => res.destroy());
      req.pipe(up);
      return;
    }
    let body = '';
    for await (const piece of req) body += piece;
    const asked = { method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), body };
    requests.push(asked);
    const answer = await api(asked);
    if (answer === 'drop') {
      req.socket.destroy();
      return;
    }
    const [status, content, more = {}] = answer ?? [404, { error: 'no such page' }];
    const text = typeof content === 'string' ? content : JSON.stringify(content);
    res.writeHead(status, {
      'Content-Type': typeof content === 'string' ? 'text/html; charset=utf-8' : 'application/json; charset=utf-8',
      ...more,
      ...headers,
    }).end(text);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

// A page of the hall's table, from a list of entries, as the hall answers.
function scores(entries) {
  return ({ method, path, query }) => {
    if (method !== 'GET' || path !== '/api/scores') return undefined;
    const offset = Number(query.offset ?? 0);
    const limit = Number(query.limit ?? 20);
    return [200, { total: entries.length, entries: entries.slice(offset, offset + limit) }];
  };
}
const entry = (rank, more = {}) => ({
  rank, id: 100 + rank, name: `player ${rank}`, score: 10000 - 10 * rank, level: 1 + (rank % 3),
  date: '2027-01-02T18:30:00Z', ...more,
});
const ranked = (n) => Array.from({ length: n }, (_, i) => entry(i + 1));

// A page of the test's own at url + path, in a context of its own.
async function visit(url, path, viewport = { width: 800, height: 720 }) {
  const context = await env.browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(url + path);
  return page;
}

const statusOf = (page) => page.evaluate(() => document.getElementById('hall-status').textContent);
const rowsOf = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#hall tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent)));
const waitForStatus = (page, not = 'Asking the hall…') =>
  page.waitForFunction((t) => document.getElementById('hall-status').textContent !== t, not, { timeout: 20000 });

// The offer on the game's page (the tests below). A game in the test, unless said: its score
// and a recording (the hall alone reads it).
const game = { score: 70, recording: '1500 enter\n17500 enter\n# end 18000\n' };
const offerOn = (page, g = game) => page.evaluate((x) => window.gobblaHall.offer(x, document.body), g);
const offerText = (page) => page.evaluate(() => document.getElementById('hall-offer')?.textContent ?? null);
const title = (s) => s.rows.some((r) => r.includes('Press Enter to start'));

// The contrast ratio (WCAG) of each element's text with the background it
// stands on (the nearest one painted, else the page's black).
function contrasts(selector) {
  const rgb = (c) => (c.match(/[\d.]+/g) ?? []).map(Number);
  const lum = ([r, g, b]) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  return [...document.querySelectorAll(selector)].filter((e) => e.textContent.trim()).map((e) => {
    let back = [0, 0, 0];
    for (let at = e; at; at = at.parentElement) {
      const c = rgb(getComputedStyle(at).backgroundColor);
      if (c.length === 3 || (c.length === 4 && c[3] > 0)) {
        back = c.slice(0, 3);
        break;
      }
    }
    const [a, b] = [lum(rgb(getComputedStyle(e).color)), lum(back)].sort((x, y) => y - x);
    return { what: `${e.tagName} ${e.textContent.slice(0, 20)}`, ratio: (a + 0.05) / (b + 0.05) };
  });
}

describe('the hall page', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('shows the hall\'s entries in a table with headers, every name as the text it is', async () => {
    const names = ['<script>window.pwned = 1</script>', '<img src=x onerror="window.pwned = 2">', 'مرحبا بالعالم',
      'שלום 123', '👩‍🚀🎮 Zoë', '&amp; &lt;b&gt;', 'x'.repeat(32)];
    const entries = names.map((name, i) => entry(i + 1, { name }));
    const hall = await fakeHall(scores(entries));
    try {
      const page = await visit(hall.url, 'hall.html');
      await waitForStatus(page);
      assert.equal(await statusOf(page), `Games 1 to ${names.length} of ${names.length}`);
      const table = await page.evaluate(() => ({
        headers: [...document.querySelectorAll('#hall thead th')].map((th) => [th.textContent, th.scope]),
        caption: document.querySelector('#hall caption')?.textContent ?? '',
        links: [...document.querySelectorAll('#hall tbody a')].map((a) => a.getAttribute('href')),
        injected: document.querySelectorAll('#hall script, #hall img, #hall b').length,
        pwned: window.pwned ?? null,
        lang: document.documentElement.lang,
        description: document.querySelector('meta[name="description"]')?.content ?? '',
      }));
      assert.deepEqual(table.headers.slice(0, 5),
        [['Rank', 'col'], ['Name', 'col'], ['Score', 'col'], ['Level', 'col'], ['Date', 'col']]);
      assert.ok(table.caption.length > 0, 'the table has no caption');
      assert.deepEqual(await rowsOf(page),
        entries.map((e) => [String(e.rank), e.name, String(e.score), String(e.level), '2027-01-02', 'Watch']));
      assert.deepEqual(table.links, entries.map((e) => `demo.html?cast=api/games/${e.id}/cast`));
      assert.equal(table.injected, 0);
      assert.equal(table.pwned, null);
      assert.equal(table.lang, 'en');
      assert.ok(table.description.length > 20, 'no meta description');
      // Every text at least 4.5 to 1 against its background.
      for (const { what, ratio } of await page.evaluate(contrasts, 'h1, a, caption, th, td, #hall-status'))
        assert.ok(ratio >= 4.5, `${what}: contrast ${ratio.toFixed(2)}`);
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  test('pages through the hall with Next and Previous, 20 entries a page', async () => {
    const entries = ranked(45);
    const hall = await fakeHall(scores(entries));
    try {
      const page = await visit(hall.url, 'hall.html');
      const ranks = async () => (await rowsOf(page)).map((r) => Number(r[0]));
      const span = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
      const hrefs = () => page.evaluate(() => ['hall-previous', 'hall-next'].map((id) => document.getElementById(id).getAttribute('href')));
      const go = async (id, rank) => {
        await page.click(`#${id}`);
        await page.waitForFunction((r) => document.querySelector('#hall tbody tr td')?.textContent === String(r), rank);
      };
      await waitForStatus(page);
      assert.deepEqual(await ranks(), span(1, 20));
      assert.deepEqual(await hrefs(), [null, 'hall.html?offset=20']);
      await go('hall-next', 21);
      assert.deepEqual(await ranks(), span(21, 40));
      assert.equal(await statusOf(page), 'Games 21 to 40 of 45');
      await go('hall-next', 41);
      assert.deepEqual(await ranks(), span(41, 45));
      assert.deepEqual(await hrefs(), ['hall.html?offset=20', null]);
      await go('hall-previous', 21);
      assert.deepEqual(await ranks(), span(21, 40));
      assert.deepEqual(hall.requests.map((r) => [r.query.offset, r.query.limit]),
        [['0', '20'], ['20', '20'], ['40', '20'], ['20', '20']]);
      // Past the end, and an empty hall.
      const past = await visit(hall.url, 'hall.html?offset=60');
      await waitForStatus(past);
      assert.match(await statusOf(past), /^No games from 61 on: the hall holds 45/);
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
    const empty = await fakeHall(scores([]));
    try {
      const page = await visit(empty.url, 'hall.html');
      await waitForStatus(page);
      assert.match(await statusOf(page), /^No games in the hall yet/);
      assert.equal(await page.evaluate(() => document.getElementById('hall').hidden), true);
    } finally {
      await empty.close();
    }
  });

  // A hall that does not answer, or a site without one: said in words.
  for (const [name, answer, said] of [
    ['answers 503 with its words', [503, { error: 'the database does not answer' }, { 'Retry-After': '5' }],
      /^The hall of fame does not answer just now \(503: the database does not answer\): try again later/],
    ['answers 500 with a page of its own', [500, '<h1>oops</h1>'], /^The hall of fame does not answer just now \(it answers 500\)/],
    ['cuts the connection', 'drop', /^The hall of fame does not answer just now \(no answer\)/],
    ['answers what is no page of scores', [200, { hello: 'world' }], /its answer is not a page of scores/],
  ]) {
    test(`says so when the hall ${name}`, async () => {
      const hall = await fakeHall(() => answer);
      try {
        const page = await visit(hall.url, 'hall.html');
        await waitForStatus(page);
        assert.match(await statusOf(page), said);
        assert.equal(await page.evaluate(() => document.getElementById('hall').hidden), true);
        assert.deepEqual(page.errors, []);
      } finally {
        await hall.close();
      }
    });
  }

  test('under the documented Content-Security-Policy, the table and the offer work as anywhere', async () => {
    const hall = await fakeHall(scores(ranked(3)), { 'Content-Security-Policy': sitePolicy });
    try {
      const page = await visit(hall.url, 'hall.html');
      await waitForStatus(page);
      assert.equal((await rowsOf(page)).length, 3);
      const played = await visit(hall.url, '');
      await offerOn(played);
      assert.ok(await played.evaluate(() => document.getElementById('hall-name') !== null), await offerText(played));
      // Its style sheet taken: the box in the console's blue.
      await played.waitForFunction(() => getComputedStyle(document.getElementById('hall-offer')).backgroundColor === 'rgb(0, 0, 128)');
      assert.deepEqual([...page.errors, ...played.errors], []);
    } finally {
      await hall.close();
    }
  });

  test('on a site with no hall, says there is none', async () => {
    const page = await visit(env.url, 'hall.html');
    await waitForStatus(page);
    assert.match(await statusOf(page), /^There is no hall of fame on this site/);
    assert.deepEqual(page.errors, []);
  });

  // A phone held either way: the longest names wrap, nothing scrolls sideways.
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }, { width: 320, height: 640 }]) {
    test(`fits a ${viewport.width}x${viewport.height} window without scrolling sideways`, async () => {
      const entries = [entry(1, { name: '\uff37'.repeat(32), score: 1234567 }), entry(2, { name: 'x'.repeat(32) }),
        entry(3, { name: '👩‍🚀'.repeat(10) }), ...ranked(20).slice(3)];
      const hall = await fakeHall(scores(entries));
      try {
        const page = await visit(hall.url, 'hall.html', viewport);
        await waitForStatus(page);
        const seen = await page.evaluate(() => ({
          over: document.scrollingElement.scrollWidth - innerWidth,
          right: Math.max(...[...document.querySelectorAll('body *')].map((e) => e.getBoundingClientRect().right)),
          font: parseFloat(getComputedStyle(document.querySelector('#hall td')).fontSize),
        }));
        assert.ok(seen.over <= 0, `the page is ${seen.over} px wider than the window`);
        assert.ok(seen.right <= viewport.width + 0.5, `something reaches ${seen.right} px`);
        assert.ok(seen.font >= 12, `the table's text is ${seen.font} px`);
        assert.deepEqual(page.errors, []);
      } finally {
        await hall.close();
      }
    });
  }
});


describe('the offer to put a game in the hall', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('after a game played on the page: the name and the game sent, the rank shown with a link to the hall', async () => {
    let posted = null;
    const hall = await fakeHall((r) => {
      if (r.path === '/api/scores') return scores([])(r);
      if (r.method === 'POST' && r.path === '/api/games') {
        posted = JSON.parse(r.body);
        return [201, { id: 12, score: posted.score, level: 1, rank: 3 }];
      }
      return undefined;
    });
    try {
      const page = await visit(hall.url, '');
      await waitForScreen(page, title);
      await page.keyboard.press('Enter');
      await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Game Over!')), 120000);
      await page.keyboard.press('Enter');
      await page.waitForSelector('#hall-name', { timeout: slowMs });
      const line = await page.evaluate(() => document.getElementById('line').textContent);
      const score = Number(/^Gobbla: score (\d+)/.exec(line)[1]);
      const last = await page.evaluate(() => window.gobbla.lastGame);
      assert.equal(last.score, score);
      assert.match(await offerText(page), new RegExp(`Score ${score}: put it in the hall of fame\\?`));
      // The page's Play again keeps the focus: Enter plays again, as before.
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Play again');
      await page.fill('#hall-name', 'Zoë <b>');
      await page.press('#hall-name', 'Enter');
      await page.waitForFunction(() => /In the hall/.test(document.getElementById('hall-offer').textContent));
      assert.deepEqual(posted, { name: 'Zoë <b>', recording: last.recording, score });
      assert.match(await offerText(page), /^In the hall: rank 3, score \d+, level 1\. See the hall/);
      assert.equal(await page.evaluate(() => document.querySelector('#hall-offer a').getAttribute('href')), 'hall.html#game-12');
      // Still the game's page: Enter in the name field sent the form, not Play again.
      assert.equal(new URL(page.url()).pathname, '/');
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  // What the hall answers, and what the player reads.
  for (const [name, answer, said, sendable] of [
    ['a score the replay does not reach (422)', [422, { error: 'the recording does not reach the score claimed', score: 40, level: 1 }],
      /The hall replayed this game to a score of 40, not 70: it was not put in/, false],
    ['too many requests (429)', [429, { error: 'too many submissions' }, { 'Retry-After': '7' }],
      /The hall of fame is busy \(too many submissions\): try again in 7 seconds/, false],
    ['its queue full (503)', [503, { error: 'too many games are being checked' }, { 'Retry-After': '1' }],
      /busy \(too many games are being checked\): try again in 1 second\./, true],
    ['a refusal (400)', [400, { error: 'the name holds a control character (U+0007)' }],
      /The hall refused it: the name holds a control character \(U\+0007\)/, true],
    ['a game too large (413)', [413, { error: 'the body is larger than 2097152 bytes' }],
      /The game is too long for this hall \(the body is larger than 2097152 bytes\)/, false],
    ['nothing (the connection cut)', 'drop', /The hall of fame does not answer: try again later/, true],
  ]) {
    test(`says what the hall answers: ${name}`, async () => {
      const hall = await fakeHall((r) => (r.path === '/api/scores' ? scores([])(r) : r.method === 'POST' ? answer : undefined));
      try {
        const page = await visit(hall.url, '');
        await offerOn(page);
        await page.fill('#hall-name', 'Ann');
        await page.click('#hall-offer .hall-send');
        await page.waitForFunction((t) => !document.getElementById('hall-offer').textContent.includes(t),
          'The hall replays your game');
        assert.match(await offerText(page), said);
        const send = await page.evaluate(() => {
          const b = document.querySelector('#hall-offer .hall-send');
          return b ? !b.disabled : null;
        });
        if (sendable) await page.waitForFunction(() => !document.querySelector('#hall-offer .hall-send').disabled);
        else assert.notEqual(send, true, 'the form may be sent again at once');
        // Sent once (a cut connection the browser itself tries again).
        const posts = hall.requests.filter((r) => r.method === 'POST').length;
        if (answer === 'drop') assert.ok(posts >= 1);
        else assert.equal(posts, 1);
        assert.deepEqual(page.errors, []);
      } finally {
        await hall.close();
      }
    });
  }

  test('checks the name as the hall does before sending; a name is at most 32 characters', async () => {
    const hall = await fakeHall((r) => (r.path === '/api/scores' ? scores([])(r) : r.method === 'POST' ? [201, { id: 1, score: 70, level: 1, rank: 1 }] : undefined));
    try {
      const page = await visit(hall.url, '');
      await offerOn(page);
      for (const [name, said] of [
        ['', /The name is empty/],
        ['   ', /The name is blank/],
        ['a\u200eb', /invisible character/],
        ['a\u0007', /control character/],
        ['\u0301a', /begins with a combining mark/],
        ['a\u200db', /zero width joiner/],
      ]) {
        await page.fill('#hall-name', name);
        await page.click('#hall-offer .hall-send');
        assert.match(await offerText(page), said, JSON.stringify(name));
      }
      assert.equal(hall.requests.filter((r) => r.method === 'POST').length, 0);
      // Typed past 32 characters (an emoji is two or more of the field's
      // units): the first 32 are kept.
      await page.fill('#hall-name', '');
      await page.type('#hall-name', '🎮'.repeat(40));
      assert.equal(await page.evaluate(() => [...document.getElementById('hall-name').value].length), 32);
      await page.click('#hall-offer .hall-send');
      await page.waitForFunction(() => /In the hall/.test(document.getElementById('hall-offer').textContent));
      assert.equal(JSON.parse(hall.requests.find((r) => r.method === 'POST').body).name, '🎮'.repeat(32));
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  test('the name field\'s keys stay in the field; the game\'s keys reach the game', async () => {
    const hall = await fakeHall(scores([]));
    try {
      const page = await visit(hall.url, '');
      await waitForScreen(page, title);
      await page.evaluate(() => {
        window.termData = [];
        window.gobbla.term.onData((d) => window.termData.push(d));
      });
      await offerOn(page);
      await page.click('#hall-name');
      await page.keyboard.type('a b');
      for (const key of ['ArrowLeft', 'ArrowUp', 'Home', 'Backspace', ' ']) await page.keyboard.press(key);
      assert.equal(await page.inputValue('#hall-name'), ' a b');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'hall-name');
      // Back to the game: a click on it, and Enter starts it.
      await page.click('#console');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.termData.length > 0);
      assert.deepEqual(await page.evaluate(() => window.termData), ['\r']);
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  for (const [name, where] of [['404 for api/ (a static site)', null], ['no answer', 'drop']]) {
    test(`with no hall (${name}), says so once, and the game plays on`, async () => {
      const hall = where ? await fakeHall(() => where) : null;
      try {
        const page = await visit(hall ? hall.url : env.url, '');
        await waitForScreen(page, title);
        await offerOn(page);
        assert.match(await offerText(page), /^No hall of fame here/);
        assert.equal(await page.evaluate(() => document.getElementById('hall-name')), null);
        await page.click('#hall-offer .hall-close');
        // A second game's offer says nothing more, and asks nothing.
        const asked = hall?.requests.length;
        await offerOn(page);
        assert.equal(await offerText(page), null);
        if (hall) assert.equal(hall.requests.length, asked);
        // The keys are the game's, as ever.
        assert.ok(await page.evaluate(() => window.gobbla.term.textarea === document.activeElement));
        await page.keyboard.press('Enter');
        const level = await waitForScreen(page, (s) => s.rows.some((r) => r.includes('GET READY!')));
        assert.ok(level.rows.some((r) => r.includes('GET READY!')));
        assert.deepEqual(page.errors, []);
      } finally {
        await hall?.close();
      }
    });
  }

  test('offers nothing for a replay (no game to send)', async () => {
    const hall = await fakeHall(scores([]));
    try {
      const page = await visit(hall.url, '');
      await offerOn(page, null);
      assert.equal(await offerText(page), null);
      assert.deepEqual(hall.requests, []);
    } finally {
      await hall.close();
    }
  });
});

// A cast of a few frames: a screen of text, the cursor hidden first.
const castOf = (rows) => [
  JSON.stringify({ version: 2, width: 50, height: 25 }),
  JSON.stringify([0, 'o', '\x1b[?25l\x1b[H\x1b[2J']),
  ...rows.map((r, i) => JSON.stringify([0.1 + i / 10, 'o', `\x1b[${i + 1};1H\x1b[93m${r}`])),
  '',
].join('\n');

// Pixels of an element's box that are not black, from a screenshot
// decoded by the browser itself.
async function litPixels(page, selector) {
  const png = await page.locator(selector).screenshot();
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 32 || d[i + 1] > 32 || d[i + 2] > 32) lit++;
    return lit;
  }, png.toString('base64'));
}

describe('the demo page and the hall', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('plays a hall\'s game with its player\'s name and score above it, and no cursor block before it plays', async () => {
    const hall = await fakeHall(({ path }) => {
      if (path === '/api/games/7') return [200, { rank: 1, id: 7, name: '<b>Ann</b> 👩‍🚀 سارة', score: 1230, level: 2, date: '2027-01-02T18:30:00Z' }];
      if (path === '/api/games/7/cast') return [200, castOf(['HELLO HALL', 'second row']), { 'Content-Type': 'application/x-asciicast' }];
      return undefined;
    });
    try {
      const page = await visit(hall.url, 'demo.html?cast=api/games/7/cast');
      await page.waitForSelector('.ap-term');
      await page.waitForFunction(() => document.getElementById('about').textContent !== '');
      assert.equal(await page.evaluate(() => document.getElementById('about').textContent),
        '<b>Ann</b> 👩‍🚀 سارة · rank 1 · score 1230 · level 2');
      assert.equal(await page.evaluate(() => document.querySelectorAll('#about b').length), 0);
      // Before it plays: the terminal all black (its play button aside).
      await page.addStyleTag({ content: '.ap-overlay { visibility: hidden !important; }' });
      assert.equal(await litPixels(page, '.ap-term'), 0, 'something shows before the cast plays');
      await page.evaluate(() => window.player.play());
      await page.waitForFunction(() => document.querySelector('.ap-term').textContent.includes('second row'), null, { timeout: 20000 });
      assert.ok(await litPixels(page, '.ap-term') > 0, 'the played cast shows nothing');
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  test('says so when the hall has no such game, and loads no other address', async () => {
    const hall = await fakeHall(() => undefined);
    try {
      const page = await visit(hall.url, 'demo.html?cast=api/games/99/cast');
      await page.waitForFunction(() => document.getElementById('line').textContent !== '');
      assert.match(await page.evaluate(() => document.getElementById('line').textContent), /^the hall has no game 99 · Play Gobbla$/);
      assert.equal(await page.evaluate(() => document.querySelector('.ap-term')), null);
      const before = hall.requests.length;
      for (const cast of ['https://example.com/x.cast', '//example.com/x.cast', '/api/games/1/cast', 'api/games/1/cast/../../x',
        'api/games/1/recording', 'api/games/01/cast', 'api/games/1/cast?x=1', 'api/games/1%2Fcast', 'javascript:alert(1)']) {
        await page.goto(`${hall.url}demo.html?cast=${encodeURIComponent(cast)}`);
        await page.waitForFunction(() => document.getElementById('line').textContent !== '');
        assert.match(await page.evaluate(() => document.getElementById('line').textContent), /^cast= takes/, cast);
      }
      assert.equal(hall.requests.length, before, 'the page asked the hall for something');
      assert.deepEqual(page.errors, []);
    } finally {
      await hall.close();
    }
  });

  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }, { width: 800, height: 720 }]) {
    test(`centres the player in a ${viewport.width}x${viewport.height} window`, async () => {
      const page = await visit(env.url, 'demo.html', viewport);
      await page.waitForSelector('.ap-term');
      const seen = await page.evaluate(() => {
        const box = (e) => e.getBoundingClientRect();
        const p = box(document.querySelector('.ap-player'));
        const stage = box(document.getElementById('player'));
        return {
          dx: (p.left + p.right) / 2 - (stage.left + stage.right) / 2,
          dy: (p.top + p.bottom) / 2 - (stage.top + stage.bottom) / 2,
          fills: Math.max(p.width / stage.width, p.height / stage.height),
          over: document.scrollingElement.scrollWidth - innerWidth,
        };
      });
      assert.ok(Math.abs(seen.dx) <= 1 && Math.abs(seen.dy) <= 1, `the player is off centre by ${seen.dx}, ${seen.dy}`);
      assert.ok(seen.fills > 0.95, `the player fills ${seen.fills} of the window's room`);
      assert.ok(seen.over <= 0);
      assert.deepEqual(page.errors, []);
    });
  }
});
