'use strict';
// The console's page: a left navigation, one view at a time, every figure fetched from the
// console API. Text from the server is always set as text, never parsed as HTML.
(function () {
  const VC = { views: {}, state: { me: null, product: null, products: [], filters: {} } };
  window.VC = VC;

  // ---- DOM ----

  /** An element: h('div.card', {onclick}, child, 'text', [more]). */
  function h(spec, attrs, ...children) {
    const [head, ...classes] = spec.split('.');
    const [tag, id] = head.split('#');
    const el = document.createElement(tag || 'div');
    if (id) el.id = id;
    if (classes.length) el.className = classes.join(' ');
    if (attrs && (typeof attrs !== 'object' || attrs instanceof Node || Array.isArray(attrs))) {
      children.unshift(attrs);
    } else if (attrs) {
      for (const [k, v] of Object.entries(attrs)) {
        if (v === undefined || v === null || v === false) continue;
        if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
        else if (k === 'text') el.textContent = v;
        else if (k === 'dataset') Object.assign(el.dataset, v);
        else if (k === 'value') el.value = v;
        else if (k === 'checked' || k === 'disabled' || k === 'selected') el[k] = !!v;
        else el.setAttribute(k, v === true ? '' : String(v));
      }
    }
    if (el.tagName === 'IMG') el.addEventListener('error', noPicture);
    append(el, children);
    return el;
  }
  // A stored file that is not a picture this browser can decode shows a placeholder of the
  // picture's size, never the browser's broken-picture icon.
  function noPicture(e) {
    const img = e.currentTarget;
    const box = h('span.pic-missing', { role: 'img', 'aria-label': img.alt ? `${img.alt}: no picture` : 'No picture', title: 'The stored file is not a picture that can be shown' }, 'No picture');
    box.classList.add(...img.classList);
    img.replaceWith(box);
  }
  function append(el, children) {
    for (const c of children.flat(Infinity)) {
      if (c === null || c === undefined || c === false) continue;
      el.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return el;
  }
  const clear = (el) => { while (el.firstChild) el.firstChild.remove(); return el; };

  // ---- formatting ----

  const fmt = {
    n: (x) => (x === null || x === undefined ? '–' : Number(x).toLocaleString('en-GB')),
    dec: (x, d = 1) => (x === null || x === undefined ? '–' : Number(x).toFixed(d)),
    pct: (part, whole) => (whole ? `${Math.round((part * 100) / whole)}%` : '–'),
    date: (x) => (x ? new Date(x).toISOString().slice(0, 16).replace('T', ' ') : '–'),
    day: (x) => (x ? new Date(x).toISOString().slice(0, 10) : '–'),
    seconds: (s) => {
      if (s === null || s === undefined || Number.isNaN(Number(s))) return '–';
      const v = Math.round(Number(s));
      if (v >= 3600) return `${Math.floor(v / 3600)} h ${Math.floor((v % 3600) / 60)} min`;
      return v >= 60 ? `${Math.floor(v / 60)} min ${v % 60} s` : `${v} s`;
    },
    shortId: (id) => (id ? `${id.slice(0, 8)}…` : ''),
    /** "1 passive", "2 passives". */
    count: (n, one, many = `${one}s`) => `${Number(n).toLocaleString('en-GB')} ${Number(n) === 1 ? one : many}`,
  };

  // ---- API ----

  class ApiError extends Error {
    constructor(status, message, details) { super(message); this.status = status; this.details = details || []; }
  }

  async function api(path, { method = 'GET', body } = {}) {
    const headers = { Accept: 'application/json' };
    if (method !== 'GET') {
      headers['Content-Type'] = 'application/json';
      if (VC.state.me) headers['X-Console-CSRF'] = VC.state.me.csrf;
    }
    const res = await fetch(`/console/api/${path}`, {
      method, headers, credentials: 'same-origin', body: body === undefined ? undefined : JSON.stringify(body),
    });
    let json = null;
    try { json = await res.json(); } catch (e) { /* not JSON */ }
    if (res.status === 401 && path !== 'login') {
      VC.state.me = null;
      showLogin();
      throw new ApiError(401, 'sign in first');
    }
    if (!res.ok) throw new ApiError(res.status, (json && json.error) || `HTTP ${res.status}`, json && Array.isArray(json.errors) ? json.errors : []);
    return json;
  }

  /** A query string of the chosen product and the given values (empty ones left out). */
  function query(extra = {}) {
    const q = new URLSearchParams();
    q.set('product', VC.state.product);
    for (const [k, v] of Object.entries(extra)) if (v !== undefined && v !== null && v !== '') q.set(k, v);
    return q.toString();
  }
  const filterQuery = (extra = {}) => query({ ...VC.state.filters, ...extra });

  // ---- routing: #/view/arg?filters ----

  function parseHash() {
    const raw = location.hash.replace(/^#\/?/, '');
    const [path, qs] = raw.split('?');
    const parts = path.split('/').filter(Boolean).map(decodeURIComponent);
    return { view: parts[0] || 'results', args: parts.slice(1), params: new URLSearchParams(qs || '') };
  }

  function go(view, args = [], keepFilters = true) {
    const q = new URLSearchParams();
    if (keepFilters) for (const [k, v] of Object.entries(VC.state.filters)) if (v) q.set(k, v);
    const hash = `#/${[view, ...args].map(encodeURIComponent).join('/')}${q.toString() ? `?${q}` : ''}`;
    if (location.hash === hash) render(); else location.hash = hash;
  }

  const FILTER_KEYS = ['from', 'to', 'status', 'version', 'locale'];

  // ---- layout ----

  const NAV = [
    ['results', 'Survey results'], ['responses', 'Responses'], ['participants', 'Participants'], ['screens', 'Screens'],
    ['intercepts', 'Intercepts'], ['recordings', 'Recordings'], ['forum', 'Forum'], ['tasks', 'Tasks'],
    ['team', 'Team', 'operator'], ['audit', 'Audit log', 'operator'],
  ];

  let main = null;
  let renderToken = 0;

  function layout(active) {
    const root = clear(document.getElementById('app'));
    const me = VC.state.me;
    const productSelect = h('select#product', {
      'aria-label': 'Product',
      onchange: (e) => { VC.state.product = e.target.value; localStorage.setItem('vc-product', e.target.value); go(parseHash().view === 'participant' ? 'participants' : parseHash().view); },
    }, VC.state.products.map((p) => h('option', { value: p.key, selected: p.key === VC.state.product, text: p.name, title: p.key })));
    const nav = h('nav.nav', { 'aria-label': 'Views' },
      h('div.brand', h('span.brand-mark', 'FL'), h('span', 'Research console')),
      h('label.nav-label', { for: 'product' }, 'Product'), productSelect,
      h('ul', NAV.filter(([, , role]) => !role || me.role === role).map(([view, label]) => h('li',
        h('a', { href: `#/${view}`, class: view === active ? 'active' : null, 'aria-current': view === active ? 'page' : null, dataset: { view } }, label)))),
      h('div.who', h('div.who-name', me.username), h('div.who-role', me.role === 'operator' ? 'Operator' : 'Researcher'),
        h('button.link', { type: 'button', onclick: signOut, id: 'sign-out' }, 'Sign out')));
    main = h('main.main', { id: 'main' });
    root.append(h('div.shell', nav, main));
    return main;
  }

  async function signOut() {
    try { await api('logout', { method: 'POST', body: {} }); } catch (e) { /* gone already */ }
    VC.state.me = null;
    showLogin();
  }

  function header(title, ...rest) {
    return h('header.page-head', h('h1', title), h('div.head-tools', rest));
  }

  function card(title, ...children) {
    return h('section.card', title ? h('h2.card-title', title) : null, children);
  }

  function errorBox(e) {
    return h('div.notice.error', { role: 'alert' }, e && e.message ? e.message : String(e));
  }

  function empty(text) { return h('p.empty', text); }

  function badge(text, kind = '') { return h(`span.badge${kind ? `.${kind}` : ''}`, text); }

  // ---- filters shared by the survey views ----

  function filterBar(extra, onChange) {
    const f = VC.state.filters;
    const meta = VC.state.meta || { locales: [], versions: [] };
    const set = (k) => (e) => { f[k] = e.target.value || undefined; onChange(); };
    const select = (id, label, key, options) => h('label.field', { for: id }, h('span', label),
      h('select', { id, onchange: set(key) }, options.map(([v, t]) => h('option', { value: v, selected: (f[key] || '') === v, text: t }))));
    return h('div.filters', { role: 'group', 'aria-label': 'Filters' }, extra,
      h('label.field', { for: 'f-from' }, h('span', 'From'), h('input', { id: 'f-from', type: 'date', value: f.from || '', onchange: set('from') })),
      h('label.field', { for: 'f-to' }, h('span', 'To'), h('input', { id: 'f-to', type: 'date', value: f.to || '', onchange: set('to') })),
      select('f-status', 'Responses', 'status', [['', 'All'], ['complete', 'Complete'], ['partial', 'Partial']]),
      select('f-version', 'App version', 'version', [['', 'All'], ...meta.versions.map((v) => [v, v])]),
      select('f-locale', 'Locale', 'locale', [['', 'All'], ...meta.locales.map((v) => [v, v])]),
      Object.values(f).some(Boolean) ? h('button.link', { type: 'button', onclick: () => { VC.state.filters = {}; onChange(); } }, 'Clear filters') : null);
  }

  /** The packs of the product (and the filter values), loaded once per product. */
  async function packs() {
    if (!VC.state.meta || VC.state.meta.product !== VC.state.product) {
      const r = await api(`packs?${query()}`);
      VC.state.meta = { product: VC.state.product, packs: r.packs, locales: r.locales, versions: r.versions };
    }
    return VC.state.meta.packs;
  }

  function packSelect(list, chosen, onPick) {
    const groups = [['survey', 'Survey packs'], ['inapp', 'In-app sheets']];
    return h('label.field.pack-field', { for: 'pack' }, h('span', 'Survey'),
      h('select', { id: 'pack', onchange: (e) => onPick(e.target.value) }, groups.map(([type, label]) => {
        const items = list.filter((p) => (p.packType === type) || (type === 'inapp' && p.packType !== 'survey'));
        return items.length ? h('optgroup', { label }, items.map((p) => h('option', {
          value: p.id, selected: p.id === chosen, text: `${p.title}${p.role === 'review' ? ' (review)' : ''} (${p.participants})`, title: `${p.participants} participants`,
        }))) : null;
      })));
  }

  // ---- modal ----

  function confirmDialog({ title, body, confirm, danger = false }) {
    return new Promise((resolve) => {
      const close = (answer) => { overlay.remove(); document.removeEventListener('keydown', onKey); resolve(answer); };
      const onKey = (e) => { if (e.key === 'Escape') close(false); };
      const ok = h(`button.btn${danger ? '.danger' : '.primary'}`, { type: 'button', id: 'confirm-ok', onclick: () => close(true) }, confirm);
      const overlay = h('div.overlay', { role: 'presentation' },
        h('div.dialog', { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'dialog-title' },
          h('h2#dialog-title', title), h('div.dialog-body', body),
          h('div.dialog-actions', h('button.btn', { type: 'button', id: 'confirm-cancel', onclick: () => close(false) }, 'Cancel'), ok)));
      document.addEventListener('keydown', onKey);
      document.body.append(overlay);
      ok.focus();
    });
  }

  function toast(text, kind = 'ok') {
    const t = h(`div.toast.${kind}`, { role: 'status' }, text);
    document.body.append(t);
    setTimeout(() => t.remove(), 4000);
  }

  // ---- charts (ECharts, drawn on canvas; tooltips as canvas text, so no inline markup) ----

  const PALETTE = ['#2f5fb3', '#2a9d8f', '#e9a23b', '#c4504b', '#7b5ea7', '#5b8c5a', '#8d6e63', '#d17aa5'];
  // Ordered answers run from red through grey to green; the light middle ones carry dark text.
  const DIVERGING = {
    1: ['#3f8f5f'], 2: ['#c4504b', '#3f8f5f'], 3: ['#c4504b', '#c9ced6', '#3f8f5f'], 4: ['#c4504b', '#eba49a', '#9fd0ae', '#3f8f5f'],
    5: ['#c4504b', '#eba49a', '#c9ced6', '#9fd0ae', '#3f8f5f'], 6: ['#a83c36', '#d9695f', '#f0b3aa', '#a9d8b7', '#5fae7c', '#2f7a4f'],
    7: ['#a83c36', '#d9695f', '#f0b3aa', '#c9ced6', '#a9d8b7', '#5fae7c', '#2f7a4f'],
  };
  const LIGHT = new Set(['#eba49a', '#c9ced6', '#9fd0ae', '#f0b3aa', '#a9d8b7']);
  const SCALE = DIVERGING[7];
  function diverging(n) {
    if (DIVERGING[n]) return DIVERGING[n];
    return Array.from({ length: n }, (_, i) => SCALE[Math.round((i * (SCALE.length - 1)) / Math.max(1, n - 1))]);
  }
  const charts = new Set();

  function chart(el, option) {
    if (!window.echarts) { el.append(empty('Charts are not available.')); return null; }
    const c = window.echarts.init(el, null, { renderer: 'canvas' });
    c.setOption({
      animation: false, color: PALETTE, textStyle: { fontFamily: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif', color: '#1f2937' },
      tooltip: { renderMode: 'richText', trigger: 'item' }, grid: { left: 8, right: 24, top: 12, bottom: 8, containLabel: true }, ...option,
    });
    charts.add(c);
    return c;
  }
  function disposeCharts() { for (const c of charts) c.dispose(); charts.clear(); }
  window.addEventListener('resize', () => { for (const c of charts) c.resize(); });

  function hbars(el, labels, values, { color, max } = {}) {
    el.style.height = `${Math.max(80, labels.length * 34 + 24)}px`;
    return chart(el, {
      xAxis: { type: 'value', minInterval: 1, max, splitLine: { lineStyle: { color: '#eef0f4' } } },
      yAxis: { type: 'category', data: labels, inverse: true, axisTick: { show: false }, axisLabel: { width: 180, overflow: 'truncate' } },
      series: [{ type: 'bar', data: values, barMaxWidth: 22, itemStyle: { color: color || PALETTE[0], borderRadius: [0, 3, 3, 0] },
        label: { show: true, position: 'right', color: '#374151' } }],
    });
  }

  function vbars(el, labels, values, { colors, height = 200 } = {}) {
    el.style.height = `${height}px`;
    return chart(el, {
      grid: { left: 8, right: 16, top: 24, bottom: 8, containLabel: true },
      xAxis: { type: 'category', data: labels, axisTick: { show: false }, axisLabel: { interval: 0, hideOverlap: false } },
      yAxis: { type: 'value', minInterval: 1, splitLine: { lineStyle: { color: '#eef0f4' } } },
      series: [{ type: 'bar', barMaxWidth: 36, label: { show: true, position: 'top', color: '#374151' },
        data: values.map((v, i) => ({ value: v, itemStyle: { color: colors ? colors[i % colors.length] : PALETTE[0], borderRadius: [3, 3, 0, 0] } })) }],
    });
  }

  /** Stacked shares: one bar per row, a segment per label. */
  function stacked(el, rows, labels, counts) {
    el.style.height = `${Math.max(90, rows.length * 44 + 60)}px`;
    const totals = rows.map((_, r) => labels.reduce((s, __, i) => s + counts[r][i], 0));
    const colors = diverging(labels.length);
    return chart(el, {
      legend: { bottom: 0, itemWidth: 12, itemHeight: 12 }, grid: { left: 8, right: 16, top: 8, bottom: 34, containLabel: true },
      xAxis: { type: 'value', max: 100, axisLabel: { formatter: '{value}%' }, splitLine: { show: false } },
      yAxis: { type: 'category', data: rows, inverse: true, axisTick: { show: false }, axisLabel: { width: 160, overflow: 'truncate' } },
      series: labels.map((label, i) => ({
        name: label, type: 'bar', stack: 'all', barMaxWidth: 26, itemStyle: { color: colors[i] },
        label: { show: true, formatter: (p) => (p.value >= 8 ? `${Math.round(p.value)}%` : ''), color: LIGHT.has(colors[i]) ? '#1f2937' : '#fff' },
        tooltip: { formatter: (p) => `${p.seriesName}: ${counts[p.dataIndex][i]} (${Math.round(p.value)}%)` },
        data: rows.map((_, r) => (totals[r] ? (counts[r][i] * 100) / totals[r] : 0)),
      })),
    });
  }

  // ---- sign-in ----

  function showLogin(message) {
    disposeCharts();
    const root = clear(document.getElementById('app'));
    const error = h('div.notice.error', { role: 'alert', hidden: !message }, message || '');
    const user = h('input', { id: 'username', name: 'username', autocomplete: 'username', required: true });
    const pass = h('input', { id: 'password', name: 'password', type: 'password', autocomplete: 'current-password', required: true });
    const button = h('button.btn.primary', { type: 'submit', id: 'sign-in' }, 'Sign in');
    const form = h('form.login-card', {
      onsubmit: async (e) => {
        e.preventDefault();
        button.disabled = true;
        error.hidden = true;
        try {
          await api('login', { method: 'POST', body: { username: user.value, password: pass.value } });
          await start();
        } catch (err) {
          error.textContent = err.status === 429 ? 'Too many sign-in attempts: wait a minute and try again.' : err.message;
          error.hidden = false;
          button.disabled = false;
        }
      },
    }, h('div.brand.brand-login', h('span.brand-mark', 'FL'), h('span', 'Research console')),
    h('h1', 'Sign in'), error,
    h('label.stack', { for: 'username' }, 'User name', user),
    h('label.stack', { for: 'password' }, 'Password', pass), button);
    root.append(h('div.login', form));
    user.focus();
  }

  // ---- start ----

  async function render() {
    if (!VC.state.me) return;
    const { view, args, params } = parseHash();
    VC.state.filters = {};
    for (const k of FILTER_KEYS) if (params.get(k)) VC.state.filters[k] = params.get(k);
    const known = VC.views[view] && (!['team', 'audit'].includes(view) || VC.state.me.role === 'operator');
    const name = known ? view : 'results';
    disposeCharts();
    const token = ++renderToken;
    const el = layout(name === 'participant' ? 'participants' : name);
    el.append(h('p.loading', { 'aria-live': 'polite' }, 'Loading…'));
    try {
      const content = await VC.views[name](args, params);
      if (token !== renderToken) return;
      clear(el).append(content);
      el.dataset.ready = name;
    } catch (e) {
      if (token !== renderToken || e.status === 401) return;
      clear(el).append(header('Something went wrong'), errorBox(e));
      el.dataset.ready = 'error';
    }
  }

  async function start() {
    try {
      VC.state.me = await api('me');
    } catch (e) {
      if (e.status !== 401) clear(document.getElementById('app')).append(errorBox(e));
      return;
    }
    VC.state.products = (await api('products')).products;
    const saved = localStorage.getItem('vc-product');
    VC.state.product = VC.state.products.some((p) => p.key === saved) ? saved : (VC.state.products[0] || {}).key;
    VC.state.meta = null;
    await render();
  }

  window.addEventListener('hashchange', render);
  document.addEventListener('DOMContentLoaded', start);

  Object.assign(VC, {
    h, append, clear, fmt, api, query, filterQuery, go, header, card, errorBox, empty, badge, filterBar, packs, packSelect,
    confirmDialog, toast, chart, hbars, vbars, stacked, render, PALETTE, SCALE, diverging, ApiError,
  });
}());
