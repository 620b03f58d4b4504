'use strict';
// The units: identification, last report, last upload.

async function showUnits() {
  const units = await kv.api('/api/units');
  const body = document.querySelector('#units tbody');
  const now = Date.now();
  for (const u of units) {
    const p = u.last_report;
    body.append(kv.el('tr', { 'data-unit': u.id },
      kv.el('td', {}, kv.el('a', { href: '/unit?id=' + u.id }, kv.unitName(u))),
      kv.el('td', { class: 'num' }, u.fields),
      kv.el('td', {}, p ? kv.time(p.received) + ' (' + kv.age(p.received, now) + ' назад)' : '—'),
      kv.el('td', {}, p ? kv.quality(p) : '—'),
      kv.el('td', {}, kv.time(u.last_upload)),
      kv.el('td', {}, p ? kv.el('a', { href: '/route?unit=' + u.id + '&date=' + kv.day(new Date(p.received)) }, 'маршрут') : '—')));
  }
  document.getElementById('empty').hidden = units.length > 0;
  document.body.dataset.ready = '1';
}

showUnits().catch(kv.fail);
