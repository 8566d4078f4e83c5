'use strict';
// Participants: the list of a product's devices and one device's page, with export and erasure.
(function () {
  const VC = window.VC;
  const { h, fmt, api, card, empty, badge } = VC;

  VC.views.participants = async (args, params) => {
    const search = params.get('q') || '';
    const offset = Number(params.get('offset')) || 0;
    const r = await api(`participants?${VC.query({ q: search, offset, limit: 50 })}`);
    const input = h('input.search', { type: 'search', id: 'participant-search', placeholder: 'Device id, user id or model', value: search, 'aria-label': 'Search participants' });
    const form = h('form.searchbar', { onsubmit: (e) => { e.preventDefault(); location.hash = `#/participants?${new URLSearchParams({ q: input.value.trim() })}`; } },
      input, h('button.btn', { type: 'submit' }, 'Search'));
    const pageLink = (label, to) => h('a.btn.small', { href: `#/participants?${new URLSearchParams({ q: search, offset: to })}` }, label);
    return h('div',
      VC.header('Participants', form),
      card(null, h('p.hint', { id: 'participants-count' }, `${fmt.n(r.total)} participant${r.total === 1 ? '' : 's'}`),
        r.participants.length === 0 ? empty('No participants found.') : h('div.table-wrap', h('table.table', { id: 'participants' },
          h('thead', h('tr', h('th', 'Device id'), h('th', 'User id'), h('th', 'Model'), h('th', 'Locale'), h('th.num', 'Sessions'), h('th.num', 'Packs answered'), h('th', 'Last seen'))),
          h('tbody', r.participants.map((p) => h('tr', { dataset: { devId: p.devId } },
            h('td', h('a.mono', { href: `#/participant/${encodeURIComponent(p.devId)}` }, p.devId)), h('td', p.user_id || '–'), h('td', p.model || '–'),
            h('td', p.locale || '–'), h('td.num', fmt.n(p.sessions)), h('td.num', fmt.n(p.packs)), h('td.nowrap', fmt.date(p.last_seen))))))),
        h('div.pager', offset > 0 ? pageLink('Previous', Math.max(0, offset - 50)) : null, offset + r.participants.length < r.total ? pageLink('Next', offset + 50) : null)));
  };

  const kv = (pairs) => h('dl.kv', pairs.filter(([, v]) => v !== undefined).map(([k, v]) => [h('dt', k), h('dd', v === null || v === '' ? '–' : v)]));

  function answerText(value) {
    if (!Array.isArray(value)) return JSON.stringify(value);
    return value.map((x) => (typeof x === 'string' ? x : typeof x === 'number' ? String(x) : JSON.stringify(x))).join(', ');
  }

  function sessionsCard(sessions) {
    if (sessions.length === 0) return card('Sessions', empty('No sessions.'));
    return card(`Sessions (${sessions.length})`, h('ol.sessions', sessions.map((s) => h('li.session', { dataset: { session: s.id } },
      h('div.session-head', h('strong', fmt.date(s.startedAt)), h('span.hint', ` – ${fmt.date(s.endedAt)} · ${s.entries.filter((e) => !e.background).length} screens`)),
      h('ol.trail', s.entries.map((e) => (e.background
        ? h('li.step.bg', { title: 'In the background' }, 'background', e.seconds !== null ? h('span.dur', fmt.seconds(e.seconds)) : null)
        : h('li.step', h('span.screen-name', e.screen), h('span.dur', e.seconds === null ? 'last' : fmt.seconds(e.seconds))))))))));
  }

  function answersCard(packs) {
    if (packs.length === 0) return card('Survey answers', empty('No answers.'));
    return card('Survey answers', packs.map((p) => h('div.pack-answers', { dataset: { pack: p.packId } },
      h('h3.sub', p.title, ' ', badge(p.status, p.status === 'complete' ? 'ok' : p.status === 'partial' ? 'warn' : 'muted'),
        p.seconds ? h('span.hint', ` · ${fmt.seconds(p.seconds)}`) : null),
      p.answers.length === 0 ? empty('Closed without answers.') : h('table.table.compact', h('tbody', p.answers.map((a) => h('tr',
        h('th.q', a.column ? h('span.col-name', a.column) : null, a.question), h('td', a.shown === null ? answerText(a.answer) : a.shown))))))));
  }

  function mediaCard(rec) {
    const items = [
      ...rec.uploads.map((u) => h('figure.shot', u.media_type === 'video' ? h('video', { src: u.url, controls: true, preload: 'none' })
        : h('img', { src: u.url, alt: 'Uploaded picture', loading: 'lazy' }), h('figcaption', `Upload · ${fmt.date(u.at)}`))),
      ...rec.recordings.map((r) => h('figure.shot.rec', r.url ? h(r.type === 'video' ? 'video' : 'audio', { src: r.url, controls: true, preload: 'none' }) : null,
        h('figcaption', `${r.type === 'video' ? 'Video' : 'Voice'} answer · ${fmt.seconds(r.duration)}`, r.transcription ? h('p.answer-text', r.transcription) : null))),
      ...rec.intercepts.results.filter((x) => x.url).map((x) => h('figure.shot.rec', h('video', { src: x.url, controls: true, preload: 'none' }),
        h('figcaption', `Screen recording · ${x.title || 'intercept'}`))),
    ];
    return card('Uploads and recordings', items.length ? h('div.gallery', items) : empty('Nothing uploaded or recorded.'));
  }

  function eventsCard(events) {
    return card(`Events (${events.length})`, events.length === 0 ? empty('No events.') : h('div.table-wrap.scroll', h('table.table.compact',
      h('thead', h('tr', h('th', 'Time'), h('th', 'Type'), h('th', 'Name or address'), h('th', 'Values'))),
      h('tbody', events.map((e) => h('tr', h('td.nowrap', fmt.date(e.ts)), h('td', e.type), h('td', e.name || e.text || '–'), h('td.mono', e.values ? JSON.stringify(e.values) : '')))))));
  }

  function interceptsCard(x) {
    const rows = [
      ...x.shown.map((s) => h('tr', h('td.nowrap', fmt.date(s.at)), h('td', s.title || s.intercept_id), h('td', 'shown'))),
      ...x.results.map((r) => h('tr', h('td.nowrap', fmt.date(r.at)), h('td', r.title || r.intercept_id),
        h('td', [r.email, r.phone].filter(Boolean).join(' · ') || (r.url ? 'recording sent' : 'answered')))),
      ...x.responses.map((r) => h('tr', h('td.nowrap', fmt.date(r.at)), h('td', 'host response'), h('td.mono', JSON.stringify(r.details)))),
    ];
    return card('Intercepts', rows.length ? h('table.table.compact', h('thead', h('tr', h('th', 'Time'), h('th', 'Intercept'), h('th', 'Result'))), h('tbody', rows)) : empty('No intercepts.'));
  }

  function forumCard(f) {
    const items = [
      ...f.posts.map((p) => h('li', h('strong', p.title), p.hidden ? [' ', badge('private', 'muted')] : null, h('p.answer-text', p.text),
        h('div.answer-meta', `Post in ${p.section || 'a section'} · ${fmt.date(p.at)} · ${p.comments} comments`))),
      ...f.comments.map((c) => h('li', h('p.answer-text', c.deleted ? '(deleted)' : c.text), c.hidden ? badge('hidden', 'warn') : null,
        h('div.answer-meta', `Comment on "${c.post_title || 'a post'}" · ${fmt.date(c.at)}`))),
    ];
    const names = f.accounts.map((a) => a.nickname).filter(Boolean);
    return card('Forum', names.length ? h('p.hint', `Nickname: ${names.join(', ')}`) : null, items.length ? h('ul.answers', items) : empty('No forum posts.'));
  }

  VC.views.participant = async (args) => {
    const devId = args[0] || '';
    const rec = await api(`participants/${encodeURIComponent(devId)}?${VC.query()}`);
    const d = rec.device;
    const operator = VC.state.me.role === 'operator';
    const erase = async () => {
      const ok = await VC.confirmDialog({
        title: 'Erase this participant?',
        body: [h('p', 'Everything the backend holds of device ', h('strong.mono', d.devId), ' is deleted: sessions, events, answers, uploads, recordings, intercept results and its forum posts. Its forum comments keep their place without text.'),
          h('p', 'This cannot be undone.')],
        confirm: 'Erase participant', danger: true,
      });
      if (!ok) return;
      try {
        const r = await api(`participants/${encodeURIComponent(d.devId)}/erase`, { method: 'POST', body: { product: VC.state.product, confirm: d.devId } });
        VC.toast(`Erased ${fmt.n(r.records)} records of ${fmt.shortId(d.devId)}.`);
        location.hash = '#/participants';
      } catch (e) { VC.toast(e.message, 'bad'); }
    };
    const attrs = Object.entries(rec.attributes || {});
    return h('div',
      VC.header('Participant', h('span.head-note.mono', d.devId),
        h('a.btn', { href: `/console/api/participants/${encodeURIComponent(d.devId)}/export?${VC.query()}`, download: '', id: 'participant-export' }, 'Export'),
        operator ? h('button.btn.danger', { type: 'button', id: 'participant-erase', onclick: erase }, 'Erase') : null),
      h('div.grid-2.top',
        card('Device', kv([['Model', d.model], ['OS', d.os], ['Locale', d.locale], ['Time zone', d.timeZone], ['Host user id', d.userId],
          ['App', d.bundleId], ['Session starts', fmt.n(d.sessionStarts)], ['First seen', fmt.date(d.created)], ['Last seen', fmt.date(d.lastSeen)]])),
        card('Attributes', attrs.length ? kv(attrs.map(([k, v]) => [k, String(v)])) : empty('No attributes.'))),
      sessionsCard(rec.sessions),
      answersCard(rec.packs),
      mediaCard(rec),
      h('div.grid-2', interceptsCard(rec.intercepts), forumCard(rec.forum)),
      eventsCard(rec.events),
      rec.reviews.length ? card('Store reviews', h('ul.answers', rec.reviews.map((r) => h('li', `${'★'.repeat(r.rating)} `, r.feedback || '', h('div.answer-meta', fmt.date(r.at)))))) : null,
      rec.errors.length ? card(`Errors reported (${rec.errors.length})`, h('ul.answers', rec.errors.map((e) => h('li.mono', `${fmt.date(e.ts)} ${e.error}`)))) : null);
  };
}());
