'use strict';
// What every page of the office shares: the API, the forms of numbers and
// times, building elements (text only: names come from the units), the map.

const kv = {};

// The API's answer as JSON; without a session, back to the login.
kv.api = async function (path) {
  const res = await fetch(path, { credentials: 'same-origin' });
  if (res.status === 401) {
    location.href = '/login?next=' + encodeURIComponent(location.pathname + location.search);
    throw new Error('login needed');
  }
  if (!res.ok) throw new Error(path + ': ' + res.status + ' ' + (await res.text()));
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

// Hectares with four decimals, as the unit shows its areas.
kv.ha = function (m2) {
  return (m2 / 10000).toFixed(4);
};

kv.time = function (iso) {
  if (!iso) return '—';
  const d = new Date(iso);
  return d.toLocaleString('ru-RU');
};

kv.age = function (iso, now) {
  if (!iso) return '—';
  const s = Math.max(0, Math.round(((now || Date.now()) - new Date(iso).getTime()) / 1000));
  if (s < 120) return s + ' с';
  if (s < 7200) return Math.round(s / 60) + ' мин';
  if (s < 172800) return Math.round(s / 3600) + ' ч';
  return Math.round(s / 86400) + ' сут';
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

kv.fail = function (error) {
  const main = document.querySelector('main') || document.querySelector('.side') || document.body;
  main.append(kv.el('p', { class: 'error', id: 'error' }, 'Ошибка: ' + error.message));
};
