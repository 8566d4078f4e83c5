'use strict';
// Survey results (funnel, drop-off, a card per question) and responses with their exports.
(function () {
  const VC = window.VC;
  const { h, fmt, api, card, empty, badge } = VC;

  function chosenPack(list, args) {
    const wanted = args[0];
    if (list.some((p) => p.id === wanted)) return wanted;
    const withData = list.filter((p) => p.role === 'task').sort((a, b) => b.participants - a.participants);
    return (withData[0] || list[0] || {}).id;
  }

  function toolbar(view, list, packId) {
    const rerender = () => VC.go(view, [packId]);
    return VC.filterBar(VC.packSelect(list, packId, (id) => VC.go(view, [id])), rerender);
  }

  // ---- results ----

  function funnel(f, inApp) {
    const step = (id, label, value, note) => h('div.stat', { dataset: { stat: id } }, h('div.stat-value', value), h('div.stat-label', label),
      note ? h('div.stat-note', note) : null);
    return h('div.stats',
      step('offered', 'Offered', fmt.n(f.offered), 'records show the pack'),
      step('started', 'Started', fmt.n(f.started), `${fmt.pct(f.started, f.offered)} of offered`),
      step('completed', 'Completed', fmt.n(f.completed), `${fmt.pct(f.completed, f.offered)} of offered`),
      step('dismissed', 'Dismissed', fmt.n(f.dismissed), 'closed without an answer'),
      step('partial', 'Partial', fmt.n(f.partial), 'started, not finished'),
      step('median', 'Median time', fmt.seconds(f.median_seconds), inApp ? 'not recorded by in-app sheets' : 'of complete responses'));
  }

  function dropOff(sections) {
    const el = h('div.chart');
    const box = card('Drop-off by section', h('p.hint', 'Participants who sent each section (sections a branch skips are not reached).'), el);
    requestAnimationFrame(() => VC.hbars(el, sections.map((s, i) => `${i + 1}. ${s.title || 'Untitled'}`), sections.map((s) => s.reached)));
    return box;
  }

  const KIND_LABEL = {
    choice: 'Choice', likert: 'Likert', grid: 'Grid', scale: 'Opinion scale', rating: 'Rating', rank: 'Ranking', sum: 'Constant sum',
    age: 'Age', place: 'Place', open: 'Open answer', upload: 'Uploads', recording: 'Recordings',
  };

  function questionCard(c, ctx) {
    const title = c.kind === 'grid' ? c.rows.map((r) => r.text).join(' · ') : c.text;
    const body = h('div.card-body');
    const el = h('section.card.question', { dataset: { question: c.id, kind: c.kind } },
      h('div.q-head', h('h2.card-title', title), h('div.q-meta', badge(c.type === 'ABtesting' ? 'A/B pictures' : KIND_LABEL[c.kind] || c.kind),
        h('span.respondents', { dataset: { respondents: c.respondents } }, `${fmt.n(c.respondents)} answered`))), body);
    const chartEl = () => { const x = h('div.chart'); body.append(x); return x; };
    const later = (fn) => requestAnimationFrame(fn);
    if (c.respondents === 0 && !['open', 'upload', 'recording'].includes(c.kind)) {
      body.append(empty('No answers for these filters.'));
      return el;
    }
    switch (c.kind) {
      case 'choice': {
        const x = chartEl();
        later(() => VC.hbars(x, c.bars.map((b) => b.label), c.bars.map((b) => b.n), { color: VC.PALETTE[0] }));
        if (c.bars.some((b) => b.image)) body.append(h('div.thumbs', c.bars.filter((b) => b.image).map((b) => h('figure', h('img', { src: b.image, alt: b.label, loading: 'lazy' }), h('figcaption', `${b.label}: ${b.n}`)))));
        if (c.multiple) body.append(h('p.hint', 'Several answers allowed: bars add up to more than the respondents.'));
        if (c.otherTexts && c.otherTexts.length) {
          body.append(h('h3.sub', 'Typed as "other"'), h('ul.texts', c.otherTexts.map((o) => h('li', o.text, o.n > 1 ? h('span.count', ` ×${o.n}`) : null))));
        }
        break;
      }
      case 'likert': { const x = chartEl(); later(() => VC.stacked(x, ['All'], c.labels, [c.counts])); break; }
      case 'grid': { const x = chartEl(); later(() => VC.stacked(x, c.rows.map((r) => r.text), c.labels, c.rows.map((r) => r.counts))); break; }
      case 'scale':
      case 'rating': {
        const facts = h('div.facts', h('div', h('span.fact-value', { dataset: { mean: c.mean === null ? '' : c.mean.toFixed(2) } }, fmt.dec(c.mean, 2)), h('span.fact-label', 'mean')));
        if (c.nps) {
          facts.append(h('div', h('span.fact-value', { dataset: { nps: c.nps.score === null ? '' : c.nps.score } },
            c.nps.score === null ? '–' : (c.nps.score > 0 ? `+${c.nps.score}` : String(c.nps.score))), h('span.fact-label', 'NPS')));
        }
        body.append(facts);
        if (c.nps) {
          body.append(h('p.nps-parts', h('span.good', fmt.count(c.nps.promoters, 'promoter')), ' (9–10) · ', h('span', fmt.count(c.nps.passives, 'passive')),
            ' (7–8) · ', h('span.bad', fmt.count(c.nps.detractors, 'detractor')), ' (0–6)'));
        }
        const x = chartEl();
        const colors = c.nps ? c.values.map((v) => (v >= 9 ? '#3f8f5f' : v >= 7 ? '#b8bec8' : '#c4504b')) : [VC.PALETTE[0]];
        const names = c.values.map((v) => (c.type === 'star' || c.type === 'reviewStar' ? `${v}★` : String(v)));
        later(() => VC.vbars(x, names, c.counts, { colors, height: 190 }));
        if (c.labels && c.labels.length) body.append(h('p.hint', `Scale: ${c.labels.join(' … ')}`));
        break;
      }
      case 'rank': {
        const rows = [...c.ranks].sort((a, b) => (a.meanPosition || 99) - (b.meanPosition || 99));
        body.append(h('table.table.compact', h('thead', h('tr', h('th', 'Choice'), h('th.num', 'Mean position'), h('th.num', 'Ranked by'))),
          h('tbody', rows.map((r) => h('tr', h('td', r.image ? h('img.inline-thumb', { src: r.image, alt: '' }) : null, r.label),
            h('td.num', { dataset: { position: r.meanPosition === null ? '' : r.meanPosition.toFixed(2) } }, fmt.dec(r.meanPosition, 2)), h('td.num', fmt.n(r.ranked)))))));
        body.append(h('p.hint', '1 is ranked first.'));
        break;
      }
      case 'sum': {
        const x = chartEl();
        later(() => VC.hbars(x, c.parts.map((p) => p.label), c.parts.map((p) => (p.share === null ? 0 : Math.round(p.share * 1000) / 10)), { color: VC.PALETTE[1], max: 100 }));
        body.append(h('table.table.compact', h('thead', h('tr', h('th', 'Item'), h('th.num', 'Mean value'), h('th.num', 'Mean share'))),
          h('tbody', c.parts.map((p) => h('tr', h('td', p.label), h('td.num', fmt.dec(p.mean, 1)), h('td.num', p.share === null ? '–' : `${(p.share * 100).toFixed(1)}%`))))));
        break;
      }
      case 'age': {
        body.append(h('div.facts', h('div', h('span.fact-value', fmt.dec(c.mean, 1)), h('span.fact-label', 'mean age'))));
        const x = chartEl();
        later(() => VC.vbars(x, c.bands.map((b) => b.label), c.bands.map((b) => b.n), { colors: [VC.PALETTE[4]], height: 190 }));
        break;
      }
      case 'place':
        body.append(h('table.table.compact', h('thead', h('tr', h('th', 'Place'), h('th.num', 'Answers'))),
          h('tbody', c.places.map((p) => h('tr', h('td', p.label), h('td.num', fmt.n(p.n)))))));
        break;
      case 'open': body.append(openList(c, ctx)); break;
      case 'upload':
      case 'recording': body.append(gallery(c, ctx)); break;
      default: break;
    }
    return el;
  }

  function openList(c, ctx) {
    const list = h('ul.answers');
    const more = h('button.btn.small', { type: 'button', hidden: true }, 'Show more');
    const count = h('span.hint');
    let offset = 0;
    let search = '';
    async function load(reset) {
      if (reset) { offset = 0; VC.clear(list); }
      const r = await api(`packs/${ctx.packId}/open?${VC.filterQuery({ question: c.id, q: search, offset, limit: 10 })}`);
      for (const a of r.answers) list.append(h('li', h('p.answer-text', a.text), h('div.answer-meta', h('a', { href: `#/participant/${encodeURIComponent(a.devId)}` }, fmt.shortId(a.devId)), ` · ${fmt.date(a.at)}`)));
      offset += r.answers.length;
      count.textContent = `${fmt.n(r.total)} ${search ? 'matching' : 'answers'}`;
      more.hidden = offset >= r.total;
      if (r.total === 0) list.append(h('li.empty', search ? 'Nothing matches.' : 'No answers for these filters.'));
      box.dataset.loaded = search;
    }
    more.addEventListener('click', () => load(false));
    let timer = null;
    const input = h('input.search', {
      type: 'search', placeholder: 'Search answers', 'aria-label': `Search answers to: ${c.text}`,
      oninput: (e) => { clearTimeout(timer); timer = setTimeout(() => { search = e.target.value.trim(); load(true).catch(() => {}); }, 250); },
    });
    const box = h('div.open', h('div.open-tools', input, count), list, more);
    load(true).catch((e) => list.append(VC.errorBox(e)));
    return box;
  }

  function gallery(c, ctx) {
    const grid = h(c.kind === 'upload' ? 'div.gallery' : 'div.recordings');
    const more = h('button.btn.small', { type: 'button', hidden: true }, 'Show more');
    let offset = 0;
    async function load() {
      const r = await api(`packs/${ctx.packId}/gallery?${VC.filterQuery({ question: c.id, offset, limit: 12 })}`);
      for (const item of r.items) {
        const who = h('div.answer-meta', h('a', { href: `#/participant/${encodeURIComponent(item.devId)}` }, fmt.shortId(item.devId)), ` · ${fmt.date(item.at)}`);
        if (c.kind === 'upload') {
          grid.append(h('figure.shot', item.mediaType === 'video' ? h('video', { src: item.url, controls: true, preload: 'none' })
            : h('a', { href: item.url, target: '_blank', rel: 'noopener' }, h('img', { src: item.url, alt: 'Uploaded picture' })), who));
        } else {
          grid.append(h('div.recording',
            item.url ? h(item.type === 'video' ? 'video' : 'audio', { src: item.url, controls: true, preload: 'none' }) : h('p.hint', 'No file was sent.'),
            h('p.answer-text', item.transcription || '(no transcription)'), h('div.answer-meta', who, item.duration ? ` · ${fmt.seconds(item.duration)}` : '')));
        }
      }
      offset += r.items.length;
      more.hidden = offset >= r.total;
      if (r.total === 0) grid.append(empty('Nothing was sent for these filters.'));
      box.dataset.loaded = String(offset);
    }
    const box = h('div.media-list', grid, more);
    more.addEventListener('click', () => load().catch(() => {}));
    load().catch((e) => grid.append(VC.errorBox(e)));
    return box;
  }

  VC.views.results = async (args) => {
    const list = await VC.packs();
    if (list.length === 0) return h('div', VC.header('Survey results'), empty('This product has no survey packs.'));
    const packId = chosenPack(list, args);
    const r = await api(`packs/${packId}/results?${VC.filterQuery()}`);
    const ctx = { packId };
    const kind = r.pack.packType === 'survey' ? 'Survey pack' : 'In-app sheet';
    return h('div',
      VC.header(`Survey results`, h('span.head-note', `${kind}: ${r.pack.title}`), r.pack.active ? badge('active', 'ok') : badge('paused', 'muted')),
      toolbar('results', list, packId),
      h('div.grid-2.top',
        card('Funnel', funnel(r.funnel, r.pack.packType !== 'survey')),
        dropOff(r.sections)),
      h('div.grid-2.cards', r.cards.map((c) => questionCard(c, ctx))));
  };

  // ---- responses ----

  VC.views.responses = async (args, params) => {
    const list = await VC.packs();
    if (list.length === 0) return h('div', VC.header('Responses'), empty('This product has no survey packs.'));
    const packId = chosenPack(list, args);
    const offset = Number(params.get('offset')) || 0;
    const r = await api(`packs/${packId}/responses?${VC.filterQuery({ offset, limit: 50 })}`);
    const file = (name) => `/console/api/packs/${packId}/${name}?${VC.filterQuery()}`;
    const exports = h('div.exports',
      h('a.btn', { href: file('export.csv'), download: '', id: 'export-csv' }, 'Export CSV'),
      h('a.btn', { href: file('codebook.csv'), download: '', id: 'export-codebook' }, 'Codebook'),
      h('a.btn', { href: file('export.json'), download: '', id: 'export-json' }, 'Export JSON'));
    const statusBadge = (s) => badge(s, s === 'complete' ? 'ok' : s === 'partial' ? 'warn' : 'muted');
    const table = h('div.table-wrap', h('table.table.responses', { id: 'responses' },
      h('thead', h('tr', h('th', 'Participant'), h('th', 'Status'), h('th', 'Answered'), h('th', 'Device'), h('th', 'Locale'), h('th', 'Version'),
        r.columns.map((c) => h('th.answer-col', { title: c.text }, h('span.col-name', c.name), h('span.col-text', c.text))))),
      h('tbody', r.rows.map((row) => h('tr', { dataset: { devId: row.devId } },
        h('td', h('a.mono', { href: `#/participant/${encodeURIComponent(row.devId)}` }, fmt.shortId(row.devId))),
        h('td', statusBadge(row.status)), h('td.nowrap', fmt.date(row.answeredAt)), h('td', row.model), h('td', row.locale), h('td', row.appVersion),
        row.answers.map((a) => h('td.answer-col', { title: a }, a)))))));
    const pageLink = (label, to) => h('a.btn.small', { href: `#/responses/${packId}?${new URLSearchParams({ ...VC.state.filters, offset: to })}` }, label);
    return h('div',
      VC.header('Responses', exports),
      toolbar('responses', list, packId),
      card(null, h('p.hint', { id: 'responses-count' }, `${fmt.count(r.total, 'participant')} · ${fmt.count(r.columns.length, 'question column')}, scroll sideways for all · exports hold every selected participant`),
        r.rows.length ? table : empty('No responses for these filters.'),
        h('div.pager', offset > 0 ? pageLink('Previous', Math.max(0, offset - 50)) : null,
          offset + r.rows.length < r.total ? pageLink('Next', offset + 50) : null)));
  };
}());
