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

kv.unitName = function (u) {
  return u.val + ' / ' + u.num;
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
