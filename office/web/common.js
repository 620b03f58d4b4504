'use strict';
// What every page of the office shares: the API, the forms of numbers and
// times, building elements (text only: names come from the units), the map.

const kv = {};

// The API's answer as JSON; without a session, back to the login. A request
// a page made early for this path (window.kvEarly) is taken once instead.
kv.api = async function (path) {
  const early = window.kvEarly;
  const taken = early && early.path === path;
  if (taken) window.kvEarly = null;
  const res = await (taken ? early.response : fetch(path, { credentials: 'same-origin' }));
  if (res.status === 401) {
    location.href = '/login?next=' + encodeURIComponent(location.pathname + location.search);
    throw new Error('login needed');
  }
  if (!res.ok) throw new Error(path + ': ' + res.status + ' ' + (await res.text()));
  return res.json();
};

// A change: JSON to the API, the answer as JSON; the server's reason as
// the error when it refuses.
kv.send = async function (method, path, body) {
  const res = await fetch(path, {
    method,
    credentials: 'same-origin',
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (res.status === 401) {
    location.href = '/login?next=' + encodeURIComponent(location.pathname + location.search);
    throw new Error('login needed');
  }
  if (!res.ok) throw new Error((await res.text()).trim() || String(res.status));
  return res.json();
};

// A change sent as a form; the answer, or an error with the server's reason.
kv.post = async function (path, fields) {
  const res = await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  if (res.status === 401) {
    location.href = '/login?next=' + encodeURIComponent(location.pathname + location.search);
    throw new Error('login needed');
  }
  if (!res.ok) throw new Error(path + ': ' + res.status + ' ' + (await res.text()));
  return res;
};

kv.param = function (name) {
  return new URLSearchParams(location.search).get(name);
};

kv.el = function (tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v !== undefined && v !== null) e.setAttribute(k, v);
  }
  for (const c of children) {
    if (c === undefined || c === null) continue;
    e.append(c instanceof Node ? c : String(c));
  }
  return e;
};

// Numbers in the Russian form: a decimal comma and spaces between thousands.
kv.num = function (x, digits) {
  if (x === null || x === undefined || !isFinite(x)) return '—';
  return new Intl.NumberFormat('ru-RU', { minimumFractionDigits: digits || 0, maximumFractionDigits: digits || 0 }).format(x);
};

// Hectares to two places.
kv.ha = function (m2) {
  return kv.num(m2 / 10000, 2);
};

kv.haText = function (m2) {
  return kv.ha(m2) + ' га';
};

function two(n) {
  return String(n).padStart(2, '0');
}

// One form of a date and time on every page: 11.12.2026 09:05.
kv.dateTime = function (d) {
  return two(d.getDate()) + '.' + two(d.getMonth() + 1) + '.' + d.getFullYear() + ' ' + two(d.getHours()) + ':' + two(d.getMinutes());
};

kv.time = function (iso) {
  if (!iso) return '—';
  return kv.dateTime(new Date(iso));
};

// A time of day: 09:05:07.
kv.clockTime = function (d) {
  return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
};

// A date and time as the unit wrote it ("11.12.2026 9:05:07", the cab's
// time) in the page's form; the unit's own text when it is not that form.
kv.unitTime = function (text) {
  const m = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$/.exec(text || '');
  if (!m) return text || '—';
  return kv.dateTime(new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1]), Number(m[4] || 0), Number(m[5] || 0)));
};

// A day as the API takes it: YYYY-MM-DD of the page's calendar.
kv.day = function (d) {
  return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
};

// How long ago, from milliseconds.
kv.ageMs = function (ms) {
  if (ms === null || ms === undefined) return '—';
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 120) return s + ' с';
  if (s < 7200) return Math.floor(s / 60) + ' мин';
  if (s < 172800) return Math.floor(s / 3600) + ' ч';
  return Math.floor(s / 86400) + ' сут';
};

kv.age = function (iso, now) {
  if (!iso) return '—';
  return kv.ageMs((now || Date.now()) - new Date(iso).getTime());
};

// The receiver's solution from the report's RMC status and mode.
kv.quality = function (p) {
  if (!p || p.status !== 'A') return 'нет решения';
  return {
    A: 'автономное',
    D: 'дифференциальное',
    F: 'RTK float',
    R: 'RTK fixed',
    E: 'счисление',
    P: 'точное',
    S: 'симулятор',
  }[p.mode] || (p.mode ? p.mode : 'автономное');
};

// The unit's own identification, with the manager's name for it first.
kv.unitName = function (u) {
  const ident = u.val + ' / ' + u.num;
  return u.display_name ? u.display_name + ' (' + ident + ')' : ident;
};

// The field's name as the unit sent it, with the manager's name first.
kv.fieldName = function (f) {
  return f.display_name ? f.display_name + ' (' + f.name + ')' : f.name;
};

// A form that sets the manager's name of a unit or a field: path takes
// {name}; done runs with the answer's new name (null: taken away).
kv.nameForm = function (form, path, current, done) {
  const input = form.querySelector('input');
  input.value = current || '';
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const note = form.querySelector('.note');
    kv.post(path, { name: input.value }).then(() => {
      const name = input.value.trim() || null;
      if (note) note.textContent = name ? 'Сохранено.' : 'Имя убрано.';
      done(name);
    }).catch((e) => {
      if (note) note.textContent = e.message;
    });
  });
};

// A map with a plain background and a scale bar, or the office's tiles
// when it has them.
kv.map = async function (id) {
  const map = L.map(id, { zoomSnap: 0.25, preferCanvas: true });
  L.control.scale({ imperial: false }).addTo(map);
  const config = await kv.api('/api/config');
  if (config.tiles) {
    L.tileLayer(config.tiles, { maxZoom: 22, maxNativeZoom: 19 }).addTo(map);
  }
  return map;
};

// Metres that one pixel of the map covers at its centre.
kv.metresPerPixel = function (map) {
  const c = map.getCenter();
  const a = map.latLngToContainerPoint(c);
  const b = map.containerPointToLatLng(L.point(a.x + 100, a.y));
  return map.distance(c, b) / 100;
};

// The side panel of a page with a map folds away on a narrow screen: a
// button above it shows and hides it.
kv.foldablePanel = function () {
  const side = document.querySelector('.side');
  if (!side) return;
  const button = kv.el('button', { type: 'button', class: 'fold', id: 'fold', 'aria-expanded': 'true' }, 'Скрыть панель');
  button.addEventListener('click', () => {
    const folded = side.classList.toggle('folded');
    button.setAttribute('aria-expanded', folded ? 'false' : 'true');
    button.textContent = folded ? 'Показать панель' : 'Скрыть панель';
    window.dispatchEvent(new Event('resize')); // the map takes the room
  });
  side.before(button);
};

kv.fail = function (error) {
  const main = document.querySelector('main') || document.querySelector('.side') || document.body;
  main.append(kv.el('p', { class: 'error', id: 'error' }, 'Ошибка: ' + error.message));
};

// Who is logged in, in the bar, and a warning on every page while units
// without a key are taken.
kv.me = kv.api('/api/me').then((me) => {
  const bar = document.querySelector('.bar');
  if (bar) bar.insertBefore(kv.el('span', { class: 'who', id: 'who' }, me.name), bar.querySelector('form.logout'));
  if (me.open_units) {
    const warning = kv.el('p', { class: 'warning', id: 'open-units' },
      'Сервер принимает данные от машин без ключа (--open-units): любой в сети может выдать себя за такую машину. ' +
      'Выдайте ключи всем машинам и перезапустите сервер без этого параметра.');
    if (bar) bar.after(warning);
    else document.body.prepend(warning);
  }
  return me;
});
kv.me.catch(() => {});
