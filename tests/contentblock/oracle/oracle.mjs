// The comparison's other side: a corpus of real addresses of mixed types,
// and what an independent filter-matching library says of each.
//   node oracle.mjs OUT.json PAGE_URL LIST...
// OUT.json: [{url, type, blocked, filter}], type as the library names it.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { FiltersEngine, Request } = require('@ghostery/adblocker');

const [out, pageUrl, ...lists] = process.argv.slice(2);
const texts = lists.map((path) => readFileSync(path, 'utf8'));

// A fixed sequence, so that the corpus is the same on every run.
let seed = 22;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (items, count) => {
  const copy = items.slice();
  const chosen = [];
  while (chosen.length < count && copy.length) chosen.push(copy.splice(Math.floor(random() * copy.length), 1)[0]);
  return chosen;
};

const lines = texts.flatMap((text) => text.split('\n').map((line) => line.trim()));
const hostLines = lines.filter((l) => /^\|\|[a-z0-9.-]+\^(\$(third-party|script|image|~third-party|,)+)?$/.test(l));
const pathLines = lines.filter((l) => /^[/a-z0-9_.-][a-z0-9_./=?&*^-]{3,}(\$(third-party|script|image|,)+)?$/i.test(l) && !l.startsWith('||'));

const corpus = [];
const add = (url, type) => corpus.push({ url, type });
const resources = [
  ['', 'image'], ['ads.js', 'script'], ['pixel.gif?id=7', 'image'], ['frame.html', 'sub_frame'],
  ['api/collect', 'xmlhttprequest'], ['style.css', 'stylesheet'],
];
for (const line of pick(hostLines, 900)) {
  const host = line.slice(2, line.indexOf('^'));
  const [path, type] = resources[Math.floor(random() * resources.length)];
  add(`http://${host}/${path}`, type);
}
for (const line of pick(pathLines, 500)) {
  let pattern = line.split('$')[0].replace(/\*/g, 'x').replace(/\^/g, '/').replace(/\|$/, '');
  if (!pattern.startsWith('/')) pattern = '/p' + pattern;
  const type = /\$.*script/.test(line) || /\.js$/.test(pattern) ? 'script' : 'image';
  add(`http://www.shop-example.org${pattern}`, type);
}
const ordinaryHosts = ['www.wikipedia.org', 'www.debian.org', 'www.gnu.org', 'www.kernel.org', 'www.python.org',
  'www.mozilla.org', 'github.com', 'www.bbc.co.uk', 'www.lemonde.fr', 'www.spiegel.de', 'news.ycombinator.com',
  'stackoverflow.com', 'www.nytimes.com', 'www.theguardian.com', 'www.reddit.com', 'www.youtube.com',
  'www.amazon.com', 'www.ebay.com', 'www.imdb.com', 'www.weather.com', 'www.cnn.com', 'www.bing.com',
  'duckduckgo.com', 'www.openstreetmap.org', 'www.gitlab.com', 'docs.python.org', 'www.w3.org', 'developer.mozilla.org',
  'www.apache.org', 'www.postgresql.org', 'www.sqlite.org', 'www.rust-lang.org', 'go.dev', 'nodejs.org',
  'www.npmjs.com', 'pypi.org', 'www.ietf.org', 'www.archlinux.org', 'ubuntu.com', 'fedoraproject.org'];
const ordinaryPaths = [['static/app.js', 'script'], ['css/site.css', 'stylesheet'], ['images/logo.png', 'image'],
  ['api/v1/items?page=2', 'xmlhttprequest'], ['embed/player.html', 'sub_frame'], ['assets/main.js', 'script'],
  ['img/photo.jpg', 'image'], ['js/analytics.js', 'script'], ['ads/banner.gif', 'image'], ['track/pixel.gif', 'image'],
  ['search?q=filters', 'xmlhttprequest'], ['widget/frame.html', 'sub_frame'], ['favicon.png', 'image'],
  ['scripts/prebid.js', 'script'], ['beacon/collect?v=1', 'xmlhttprequest']];
for (const host of ordinaryHosts)
  for (const [path, type] of ordinaryPaths) add(`http://${host}/${path}`, type);

// One address once: the engine's memory cache would serve a second.
const seen = new Set();
const unique = corpus.filter(({ url }) => !seen.has(url) && seen.add(url));

const engine = FiltersEngine.parse(texts.join('\n'), { loadCosmeticFilters: false, enableHtmlFiltering: false });
const results = unique.map(({ url, type }) => {
  const { match, filter, exception } = engine.match(Request.fromRawDetails({ url, sourceUrl: pageUrl, type }));
  return { url, type, blocked: match, filter: (match ? filter : exception)?.toString() ?? '' };
});
writeFileSync(out, JSON.stringify(results));
console.log(`${results.length} addresses, ${results.filter((r) => r.blocked).length} blocked by the oracle`);
