'use strict';
// Screens, forum moderation, tasks, the team's accounts and the audit log.
(function () {
  const VC = window.VC;
  const { h, fmt, api, card, empty, badge } = VC;
  const isOperator = () => VC.state.me.role === 'operator';

  async function act(path, body, done) {
    try {
      const r = await api(path, { method: 'POST', body: { product: VC.state.product, ...body } });
      if (done) VC.toast(done);
      await VC.render();
      return r;
    } catch (e) {
      VC.toast(e.message, 'bad');
      return null;
    }
  }

  // ---- screens ----

  function pickPicture(viewId) {
    const input = h('input', { type: 'file', accept: 'image/png,image/jpeg', hidden: true });
    input.addEventListener('change', () => {
      const file = input.files[0];
      if (!file) return;
      const reader = new FileReader();
      reader.onload = () => act(`screens/${viewId}/replace`, { base64: String(reader.result).replace(/^data:[^,]*,/, '') }, 'Picture replaced.');
      reader.readAsDataURL(file);
    });
    document.body.append(input);
    input.click();
    setTimeout(() => input.remove(), 60000);
  }

  VC.views.screens = async () => {
    const r = await api(`screens?${VC.query()}`);
    const reject = async (s) => {
      if (await VC.confirmDialog({ title: `Reject the picture of ${s.name}?`, body: h('p', 'The next device that shows this screen gives its picture instead.'), confirm: 'Reject picture', danger: true })) {
        await act(`screens/${s.viewId}/reject`, {}, 'Picture rejected.');
      }
    };
    const table = h('table.table.compact', { id: 'moves' }, h('thead', h('tr', h('th', 'From'), h('th', 'To'), h('th.num', 'Moves'))),
      h('tbody', r.moves.map((m) => h('tr', h('td', { title: m.fromName }, m.fromName), h('td', { title: m.toName }, m.toName), h('td.num', fmt.n(m.n))))));
    const flow = h('div.chart.moves-chart', { id: 'moves-chart', role: 'img', 'aria-label': 'The most frequent moves between screens as a flow chart; the table beside it lists them' });
    if (r.moves.length) requestAnimationFrame(() => movesChart(flow, r.moves));
    return h('div',
      VC.header('Screens', h('span.head-note', `${r.screens.length} numbered screen${r.screens.length === 1 ? '' : 's'}`)),
      card('Most frequent moves', r.moves.length ? [h('p.hint', 'From the screen on the left to the next screen shown, over every stored session; the wider a band, the more often.'),
        h('div.moves-layout', flow, table)] : empty('No moves recorded.')),
      h('div.screens', r.screens.map((s) => h('section.card.screen', { dataset: { viewId: s.viewId } },
        h('div.screen-pic', s.picture ? h('img', { src: s.picture, alt: `Screenshot of ${s.name}`, loading: 'lazy' }) : h('span.no-pic', 'No picture yet')),
        h('h2.card-title', { title: s.name }, s.name),
        h('div.screen-facts', h('span', `#${s.viewId}`), h('span', { dataset: { visits: s.visits } }, `${fmt.n(s.visits)} visits`), h('span', `${fmt.seconds(s.meanSeconds)} mean`)),
        isOperator() ? h('div.screen-actions',
          h('button.btn.small', { type: 'button', onclick: () => pickPicture(s.viewId) }, 'Replace'),
          s.picture ? h('button.btn.small.danger-text', { type: 'button', onclick: () => reject(s), dataset: { action: 'reject' } }, 'Reject') : null) : null))));
  };

  /**
   * Moves as a two-column flow: screens moved from on the left, screens moved to on the right.
   * Moves go back and forth between screens, and a flow chart needs a graph without cycles, so
   * a screen appears once in each column.
   */
  function movesChart(el, moves) {
    const names = new Map();
    const node = (side, id, name) => { names.set(`${side}${id}`, name); return `${side}${id}`; };
    const links = moves.map((m) => ({ source: node('from:', m.from, m.fromName), target: node('to:', m.to, m.toName), value: m.n }));
    const column = (side) => [...names.keys()].filter((k) => k.startsWith(side));
    const rows = Math.max(column('from:').length, column('to:').length);
    el.style.height = `${Math.max(220, rows * 34 + 30)}px`;
    const label = { width: 150, overflow: 'truncate', color: '#1f2937', formatter: (p) => names.get(p.name) };
    return VC.chart(el, {
      tooltip: { renderMode: 'richText', trigger: 'item', formatter: (p) => (p.dataType === 'edge'
        ? `${names.get(p.data.source)} → ${names.get(p.data.target)}: ${fmt.n(p.data.value)}` : `${names.get(p.name)}: ${fmt.n(p.value)}`) },
      series: [{
        type: 'sankey', left: 160, right: 160, top: 8, bottom: 8, nodeWidth: 12, nodeGap: 10, draggable: false, layoutIterations: 0,
        emphasis: { focus: 'adjacency' }, lineStyle: { color: 'source', opacity: 0.35, curveness: 0.5 },
        // A screen keeps its colour in both columns.
        data: [...names.keys()].map((k) => ({
          name: k, itemStyle: { color: VC.PALETTE[[...new Set(moves.flatMap((m) => [m.from, m.to]))].indexOf(Number(k.split(':')[1])) % VC.PALETTE.length] },
          label: { ...label, position: k.startsWith('from:') ? 'left' : 'right' },
        })),
        links,
      }],
    });
  }

  // ---- forum ----

  function author(a) {
    if (a.team) return h('span.author.team', 'Research team');
    return h('span.author', a.nickname || 'No profile yet', a.devId ? h('a.mono', { href: `#/participant/${encodeURIComponent(a.devId)}` }, ` ${fmt.shortId(a.devId)}`) : null);
  }

  function moderation(kind, item) {
    if (!isOperator()) return null;
    const path = (action) => `forum/${kind}s/${item.id}/${action}`;
    const del = async () => {
      const what = kind === 'post' ? 'this post and its comments' : 'the text and pictures of this comment';
      if (await VC.confirmDialog({ title: `Delete ${kind}?`, body: h('p', `This deletes ${what} for everyone.`), confirm: 'Delete', danger: true })) {
        await act(path('delete'), {}, `${kind === 'post' ? 'Post' : 'Comment'} deleted.`);
      }
    };
    const hidden = kind === 'post' ? item.hidden : item.hidden;
    return h('div.mod', { dataset: { moderate: item.id } },
      item.deleted ? null : h('button.btn.small', { type: 'button', dataset: { action: hidden ? 'show' : 'hide' }, onclick: () => act(path(hidden ? 'show' : 'hide'), {}, hidden ? 'Shown again.' : 'Hidden.') }, hidden ? 'Show' : 'Hide'),
      item.deleted ? null : h('button.btn.small.danger-text', { type: 'button', dataset: { action: 'delete' }, onclick: del }, 'Delete'));
  }

  VC.views.forum = async (args) => {
    const r = await api(`forum?${VC.query()}`);
    const sections = r.campaigns.flatMap((c) => c.sections.map((s) => ({ ...s, campaign: c.id })));
    if (sections.length === 0) return h('div', VC.header('Forum'), empty('This product takes part in no forum.'));
    const chosen = sections.find((s) => s.id === args[0]) || sections[0];
    const s = await api(`forum/sections/${chosen.id}?${VC.query()}`);
    const nav = h('nav.section-list', { 'aria-label': 'Forum sections' }, r.campaigns.map((c) => [h('div.nav-label', c.id),
      c.sections.map((x) => h('a', { href: `#/forum/${x.id}`, class: x.id === chosen.id ? 'active' : null },
        h('span', x.name), x.private ? badge('private', 'muted') : null, h('span.count', `${x.posts} posts · ${x.comments} comments`)))]));
    const posts = s.posts.map((p) => h('article.card.post', { dataset: { post: p.id } },
      h('div.post-head', h('h2.card-title', p.title), h('div.post-flags', p.hidden ? badge('hidden', 'warn') : null, p.private && s.section.private ? badge('private', 'muted') : null)),
      h('div.answer-meta', author(p.author), ` · ${fmt.date(p.at)} · ${p.likes} like${p.likes === 1 ? '' : 's'}`),
      h('p.post-text', p.text),
      p.attachments.length ? h('div.thumbs', p.attachments.map((a) => h('img', { src: a.url, alt: 'Attached picture', loading: 'lazy' }))) : null,
      moderation('post', p),
      p.comments.length ? h('ul.comments', p.comments.map((c) => h('li.comment', { dataset: { comment: c.id }, class: c.deleted ? 'deleted' : null },
        h('div.answer-meta', author(c.author), ` · ${fmt.date(c.at)}`, c.hidden ? [' ', badge('hidden', 'warn')] : null, c.deleted ? [' ', badge('deleted', 'muted')] : null),
        h('p.post-text', c.deleted ? '(deleted)' : c.text),
        c.attachments.length ? h('div.thumbs', c.attachments.map((a) => h('img', { src: a.url, alt: 'Attached picture', loading: 'lazy' }))) : null,
        moderation('comment', c)))) : h('p.hint', 'No comments.')));
    return h('div',
      VC.header('Forum', h('span.head-note', s.section.name)),
      h('div.forum-layout', nav, h('div.posts', s.section.description ? h('p.hint', s.section.description) : null,
        posts.length ? posts : empty('No posts in this section.'))));
  };

  // ---- intercepts and recordings ----

  const who = (devId) => h('a.mono', { href: `#/participant/${encodeURIComponent(devId)}` }, fmt.shortId(devId));

  VC.views.intercepts = async () => {
    const r = await api(`intercepts?${VC.query()}`);
    const titles = new Map(r.intercepts.map((i) => [i.id, i.title]));
    return h('div',
      VC.header('Intercepts', h('span.head-note', `${fmt.count(r.hostResponses, 'response')} reported by host apps`)),
      h('div.stats.wide', r.intercepts.map((i) => h('div.stat', { dataset: { intercept: i.id } },
        h('div.stat-value', fmt.n(i.results)), h('div.stat-label', i.title),
        h('div.stat-note', `${i.type} · shown to ${fmt.n(i.shown)} · `, i.active ? badge('active', 'ok') : badge('paused', 'muted'))))),
      card(`Results (${r.results.length})`, r.results.length === 0 ? empty('Nobody has answered an intercept yet.') : h('table.table', { id: 'intercept-results' },
        h('thead', h('tr', h('th', 'Time'), h('th', 'Intercept'), h('th', 'Participant'), h('th', 'E-mail'), h('th', 'Phone'), h('th', 'Recording'))),
        h('tbody', r.results.map((x) => h('tr', h('td.nowrap', fmt.date(x.at)), h('td', titles.get(x.intercept_id) || x.type), h('td', who(x.devId)),
          h('td', x.email || '–'), h('td', x.phone || '–'),
          h('td', x.url ? h('video.inline-video', { src: x.url, controls: true, preload: 'none' }) : '–')))))));
  };

  VC.views.recordings = async (args, params) => {
    const offset = Number(params.get('offset')) || 0;
    const r = await api(`recordings?${VC.query({ offset, limit: 30 })}`);
    const pageLink = (label, to) => h('a.btn.small', { href: `#/recordings?offset=${to}` }, label);
    return h('div',
      VC.header('Recordings', h('span.head-note', `${fmt.count(r.total, 'recorded answer')}`)),
      card(null, r.recordings.length === 0 ? empty('No recorded answers yet.') : h('div.recordings', { id: 'recordings' }, r.recordings.map((x) => h('div.recording', { dataset: { recording: x.id } },
        h('div.rec-head', h('strong', x.question || 'Recorded answer'), h('span.hint', ` · ${x.pack || 'unknown pack'}`)),
        x.url ? h(x.type === 'video' ? 'video' : 'audio', { src: x.url, controls: true, preload: 'none' }) : h('p.hint', 'No file was sent.'),
        h('p.answer-text', x.transcription || '(no transcription)'),
        h('div.answer-meta', who(x.devId), ` · ${x.type} · ${fmt.seconds(x.duration)} · ${fmt.date(x.at)}`)))),
        h('div.pager', offset > 0 ? pageLink('Previous', Math.max(0, offset - 30)) : null, offset + r.recordings.length < r.total ? pageLink('Next', offset + 30) : null)));
  };

  // ---- tasks ----

  // The server checks the file and names every error by its place in it; the page only sends it.
  const MAX_PACK_FILE = 1024 * 1024;

  function importCard() {
    const result = h('div', { id: 'import-result', 'aria-live': 'polite' });
    const input = h('input', { type: 'file', id: 'pack-file', accept: '.json,application/json', required: true });
    const button = h('button.btn.primary', { type: 'submit', id: 'pack-import' }, 'Import');
    const show = (...children) => VC.append(VC.clear(result), children);
    const form = h('form.inline-form.import-form', {
      onsubmit: async (e) => {
        e.preventDefault();
        const file = input.files[0];
        if (!file) return;
        if (file.size > MAX_PACK_FILE) {
          show(h('div.notice.error', { role: 'alert' }, `${file.name} is larger than 1 MB; nothing was imported.`));
          return;
        }
        button.disabled = true;
        try {
          const r = await api('packs/import', { method: 'POST', body: { product: VC.state.product, file: await file.text() } });
          VC.toast(`${r.title} imported, paused.`);
          await VC.render();
        } catch (err) {
          show(h('div.notice.error', { role: 'alert' }, h('strong', `${file.name}: ${err.message}`),
            err.details.length ? h('ul.import-errors', { id: 'import-errors' }, err.details.map((x) => h('li.mono', x))) : null));
        } finally {
          button.disabled = false;
        }
      },
    }, h('label.field', { for: 'pack-file' }, h('span', 'Pack file (JSON, up to 1 MB)'), input), button,
    h('a.btn.small.example-link', { href: '/console/api/packs/example.json', download: '', id: 'pack-example' }, 'Example file'));
    return card('Import a survey pack',
      h('p.hint', 'A file in the SDK\'s pack format: title, packType ("survey" or "inapp") and sections, each with its section, questions, assets and ABTestingAsset. '
        + 'It is checked whole before anything is stored, and it arrives paused: activate it when it should reach devices.'),
      form, result);
  }

  // How often a person is asked. The server decides what is acceptable; these checks only answer
  // a slip at once, in the server's words.
  const LIMITS = {
    cooldownDays: { re: /^\d{1,3}$/, min: 0, max: 365, message: '"cooldownDays" must be a whole number from 0 to 365' },
    samplePercent: { re: /^\d{1,3}(\.\d{1,2})?$/, min: 0, max: 100, message: '"samplePercent" must be a number from 0 to 100 with at most 2 decimals' },
    responseCap: { re: /^\d{1,10}$/, min: 1, max: 1e9, message: '"responseCap" must be empty (no cap) or a whole number from 1 to 1000000000' },
  };
  /** The field's value to send, or an error naming the field; an empty cap means no cap. */
  function limitValue(name, input) {
    const raw = input.value.trim();
    const rule = LIMITS[name];
    if (raw === '' && name === 'responseCap') return { value: null };
    const n = Number(raw);
    if (!rule.re.test(raw) || n < rule.min || n > rule.max) return { error: rule.message };
    return { value: n };
  }

  /** Sends the fields' values, or shows the first bad one (marked on its input) and sends nothing. */
  async function saveLimits(path, inputs, alertBox, done) {
    const body = {};
    for (const input of inputs) input.removeAttribute('aria-invalid');
    for (const input of inputs) {
      const { value, error } = limitValue(input.name, input);
      if (error) {
        input.setAttribute('aria-invalid', 'true');
        VC.clear(alertBox).append(h('div.notice.error', { role: 'alert' }, error));
        input.focus();
        return;
      }
      body[input.name] = value;
    }
    VC.clear(alertBox);
    try {
      await api(path, { method: 'POST', body: { product: VC.state.product, ...body } });
      VC.toast(done);
      await VC.render();
    } catch (e) {
      VC.clear(alertBox).append(VC.errorBox(e));
    }
  }

  function cooldownCard(r, alertBox) {
    const days = (n) => fmt.count(n, 'day');
    const intro = 'After a person sees a task, the product offers them no other for';
    if (!isOperator()) {
      return card('How often a person is asked', h('p', { id: 'cooldown' }, r.cooldownDays === 0 ? 'No cooldown: a person may be offered the next task at once.'
        : [`${intro} `, h('strong', { dataset: { days: r.cooldownDays } }, days(r.cooldownDays)), '.']),
      h('p.hint', 'Each task below may also go to a share of devices only, and stop after a number of completed responses.'));
    }
    const input = h('input.num-input', { id: 'cooldown-days', name: 'cooldownDays', type: 'text', inputmode: 'numeric', value: String(r.cooldownDays), size: 4 });
    return card('How often a person is asked',
      h('form.cooldown-form', { id: 'cooldown-form', onsubmit: (e) => { e.preventDefault(); saveLimits('tasks/cooldown', [input], alertBox, 'Cooldown saved.'); } },
        h('label', { for: 'cooldown-days' }, intro), input, h('span', 'days (0: no cooldown)'),
        h('button.btn.small.primary', { type: 'submit', id: 'cooldown-save' }, 'Save')),
      h('p.hint', 'Per task: the share of devices it is offered to (sample, %), and the completed responses after which it is offered to nobody new (cap; empty: no cap).'),
      alertBox);
  }

  /** The sample and cap cells of a task's row (with a Save button for operators), or dashes for a review pack. */
  function limitCells(kind, t, alertBox) {
    if (t.role && t.role !== 'task') return [h('td.num', '–'), h('td.num', '–'), null];
    const count = h('span.cap-count', { dataset: { responses: t.responses } }, fmt.n(t.responses));
    if (!isOperator()) {
      return [h('td.num', { dataset: { sample: t.samplePercent } }, `${fmt.n(t.samplePercent)} %`),
        h('td.num', { dataset: { cap: t.responseCap === null ? '' : t.responseCap } }, count, t.responseCap === null ? ' · no cap' : ` of ${fmt.n(t.responseCap)}`), null];
    }
    const sample = h('input.num-input', { name: 'samplePercent', type: 'text', inputmode: 'decimal', value: String(t.samplePercent), size: 4, 'aria-label': `Sample of ${t.title}, %`, dataset: { sample: t.id } });
    const cap = h('input.num-input', { name: 'responseCap', type: 'text', inputmode: 'numeric', value: t.responseCap === null ? '' : String(t.responseCap), size: 6, placeholder: 'none', 'aria-label': `Response cap of ${t.title}`, dataset: { cap: t.id } });
    const save = h('button.btn.small', { type: 'button', dataset: { task: t.id, action: 'limits' }, onclick: () => saveLimits(`tasks/${kind}/${t.id}/limits`, [sample, cap], alertBox, `${t.title}: sample and cap saved.`) }, 'Save');
    return [h('td.num', sample), h('td.num.nowrap', cap, h('div.cap-note', count, ' completed')), save];
  }

  VC.views.tasks = async () => {
    const r = await api(`tasks?${VC.query()}`);
    const alerts = { cooldown: h('div', { id: 'cooldown-result', 'aria-live': 'polite' }), intercepts: h('div', { id: 'intercept-limits-result', 'aria-live': 'polite' }), packs: h('div', { id: 'pack-limits-result', 'aria-live': 'polite' }) };
    const toggle = (kind, t) => (isOperator() ? h('button.btn.small', {
      type: 'button', dataset: { task: t.id, action: t.active ? 'pause' : 'activate' },
      onclick: () => act(`tasks/${kind}/${t.id}`, { active: !t.active }, t.active ? `${t.title} paused.` : `${t.title} is active.`),
    }, t.active ? 'Pause' : 'Activate') : null);
    const limitHeads = () => [h('th.num', { title: 'The share of devices the task is offered to' }, 'Sample %'), h('th.num', { title: 'Completed responses after which the task is offered to nobody new' }, 'Cap')];
    const withLimits = (kind, t, cells, alertBox) => {
      const [sample, cap, save] = limitCells(kind, t, alertBox);
      const isTask = kind === 'intercept' || t.role === 'task';
      return [...cells, sample, cap, h('td.actions', isTask ? [save, toggle(kind, t)] : null)];
    };
    const state = (t) => (t.active ? badge('active', 'ok') : badge('paused', 'muted'));
    const offers = (flag, what) => h('span.hint', flag ? `The product offers ${what}.` : `The product offers no ${what} while none is active.`);
    const target = (p) => (p.target ? `on ${p.target}` : 'any screen');
    return h('div',
      VC.header('Tasks'),
      cooldownCard(r, alerts.cooldown),
      card('Intercepts', offers(r.offerIntercepts, 'intercepts'), r.intercepts.length === 0 ? empty('No intercepts.') : h('div.table-wrap', h('table.table.compact.tasks', { id: 'intercepts' },
        h('thead', h('tr', h('th', 'Intercept'), h('th', 'Type'), h('th', 'State'), h('th.num', 'Shown to'), h('th.num', 'Results'), limitHeads(), h('th', ''))),
        h('tbody', r.intercepts.map((t) => h('tr', { dataset: { task: t.id } }, withLimits('intercept', t, [h('td', t.title), h('td', t.type), h('td', state(t)),
          h('td.num', fmt.n(t.shown)), h('td.num', fmt.n(t.results))], alerts.intercepts)))))), alerts.intercepts),
      card('Survey packs and in-app sheets', offers(r.offerSurveys, 'surveys'), r.packs.length === 0 ? empty('No packs.') : h('div.table-wrap', h('table.table.compact.tasks', { id: 'packs' },
        h('thead', h('tr', h('th', 'Pack'), h('th', 'Kind'), h('th', 'Shown'), h('th', 'State'), h('th.num', 'Sections'), h('th.num', 'Started'), h('th.num', 'Completed'), limitHeads(), h('th', ''))),
        h('tbody', r.packs.map((t) => h('tr', { dataset: { task: t.id } }, withLimits('pack', t, [
          h('td', h('a', { href: `#/results/${t.id}` }, t.title)),
          h('td.nowrap', t.role === 'review' ? 'store review' : t.packType === 'survey' ? 'survey pack' : 'in-app sheet'),
          h('td.nowrap', t.role === 'review' ? 'by review settings' : target(t)), h('td', state(t), t.expiration ? h('span.hint', ` until ${fmt.day(t.expiration)}`) : null),
          h('td.num', fmt.n(t.sections)), h('td.num', fmt.n(t.started)), h('td.num', fmt.n(t.completed))], alerts.packs)))))), alerts.packs),
      isOperator() ? importCard() : null);
  };

  // ---- team and audit (operators) ----

  VC.views.team = async () => {
    const r = await api('team');
    const result = h('div');
    const name = h('input', { id: 'member-name', autocomplete: 'off', required: true, pattern: '[A-Za-z0-9._@\\-]{3,64}' });
    const role = h('select', { id: 'member-role' }, h('option', { value: 'researcher', text: 'Researcher (reads)' }), h('option', { value: 'operator', text: 'Operator (also changes)' }));
    const form = h('form.inline-form', {
      onsubmit: async (e) => {
        e.preventDefault();
        try {
          const added = await api('team', { method: 'POST', body: { username: name.value.trim(), role: role.value } });
          VC.clear(result).append(h('div.notice', { role: 'status', id: 'member-added' }, added.password
            ? [`Account ${added.username} made. Its password, shown once: `, h('code.mono', { id: 'member-password' }, added.password)]
            : `${added.username} is now ${added.role === 'operator' ? 'an operator' : 'a researcher'}.`));
          const list = await api('team');
          VC.append(VC.clear(table), rows(list.accounts));
        } catch (err) { VC.clear(result).append(VC.errorBox(err)); }
      },
    }, h('label.field', { for: 'member-name' }, h('span', 'User name'), name), h('label.field', { for: 'member-role' }, h('span', 'Role'), role),
    h('button.btn.primary', { type: 'submit' }, 'Add'));
    const remove = async (a) => {
      if (await VC.confirmDialog({ title: `Remove ${a.username}?`, body: h('p', 'The account loses its access to the console at once.'), confirm: 'Remove access', danger: true })) {
        await act(`team/${a.id}/remove`, {}, `${a.username} removed.`);
      }
    };
    const rows = (accounts) => accounts.map((a) => h('tr', h('td', a.username), h('td', a.roles.join(', ')), h('td.nowrap', fmt.date(a.created)),
      h('td.nowrap', fmt.date(a.last_sign_in)), h('td.actions', a.username === VC.state.me.username ? null : h('button.btn.small.danger-text', { type: 'button', onclick: () => remove(a) }, 'Remove'))));
    const table = h('tbody', rows(r.accounts));
    return h('div', VC.header('Team'),
      card('Accounts', h('table.table', { id: 'team' }, h('thead', h('tr', h('th', 'User name'), h('th', 'Role'), h('th', 'Made'), h('th', 'Last sign-in'), h('th', ''))), table)),
      card('Add an account', h('p.hint', 'A new account gets a generated password, shown here once. An existing account gets the role.'), form, result));
  };

  /** An entry's details as "name value" pairs rather than JSON. */
  function details(detail) {
    if (!detail || typeof detail !== 'object') return '';
    return Object.entries(detail).map(([k, v], i) => [i ? ' · ' : '', `${k} `, h('b', typeof v === 'object' ? JSON.stringify(v) : String(v))]);
  }

  VC.views.audit = async () => {
    const r = await api('audit');
    return h('div', VC.header('Audit log', h('span.head-note', 'erasures, moderation, task and screen changes, accounts')),
      card(null, r.entries.length === 0 ? empty('Nothing recorded yet.') : h('table.table.audit', { id: 'audit' },
        h('thead', h('tr', h('th', 'Time'), h('th', 'Who'), h('th', 'Action'), h('th', 'Product'), h('th', 'Target'), h('th', 'Details'))),
        h('tbody', r.entries.map((e) => h('tr', h('td.nowrap', fmt.date(e.at)), h('td', e.username), h('td', e.action), h('td', e.product_key || '–'),
          h('td.mono', e.target || '–'), h('td.details', details(e.detail))))))));
  };
}());
