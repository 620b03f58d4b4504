'use strict';
// Every unit's last position and heading, whether it is reporting, late or
// silent, its speed, solution and field; the fields worked today under
// them. The ages go on counting between answers and while the server cannot
// be reached, from the age the server last gave and the page's own clock.

const REFRESH_MS = 2000;
const STATE_TEXT = { reporting: 'на связи', late: 'запаздывает', silent: 'молчит' };

const live = {
  map: null,
  entries: [],          // the last answer's units
  answeredAt: null,     // the page's clock when it came
  lateMs: 10000,
  silentMs: 300000,
  offlineSince: null,   // the page's Date when the server stopped answering
  markers: new Map(),   // unit id -> marker
  fields: new Map(),    // field id -> { uploaded, layer }
  fieldLayer: null,
  fitted: false,
};
window.kvLive = live; // for the browser tests

function clock() {
  return performance.now();
}

function stateOf(ageMs) {
  if (ageMs < live.lateMs) return 'reporting';
  return ageMs < live.silentMs ? 'late' : 'silent';
}

function speedText(p) {
  return p.speed_kmh === null || p.speed_kmh === undefined ? '—' : kv.num(p.speed_kmh, 1) + ' км/ч';
}

function fieldText(entry) {
  return entry.field ? entry.field.name + ' (№ ' + entry.field.number + ')' : '—';
}

function routeLink(entry) {
  return '/route?unit=' + entry.unit.id + '&date=' + kv.day(new Date());
}

// The label beside a marker, as elements (names come from the units).
function label(entry, state, age) {
  return kv.el('div', { class: 'vehicle-text' },
    kv.el('b', {}, kv.unitName(entry.unit)), ' · ', STATE_TEXT[state] + ' ' + kv.ageMs(age), kv.el('br'),
    speedText(entry.position) + ' · ' + kv.quality(entry.position) + (entry.field ? ' · ' + fieldText(entry) : ''));
}

function marker(entry) {
  let m = live.markers.get(entry.unit.id);
  if (!m) {
    const icon = kv.el('div', { class: 'arrow' });
    m = L.marker([entry.position.lat, entry.position.lon], {
      icon: L.divIcon({ className: 'vehicle', html: icon, iconSize: [28, 28], iconAnchor: [14, 14] }),
      keyboard: false,
    });
    // Leaflet writes a string given as content into the page as HTML: the
    // tooltip is only ever given elements, whose unit texts stay text.
    m.bindTooltip(kv.el('div', { class: 'vehicle-text' }), { permanent: true, direction: 'right', offset: [14, 0], className: 'vehicle-label' });
    m.addTo(live.map);
    live.markers.set(entry.unit.id, m);
  }
  return m;
}

// Everything that depends on the age: drawn every second from the last answer.
function tick() {
  if (live.answeredAt === null) return;
  const elapsed = clock() - live.answeredAt;
  const body = document.querySelector('#positions tbody');
  const rows = new Map([...body.children].map((tr) => [tr.dataset.unit, tr]));
  for (const entry of live.entries) {
    const age = entry.age_ms + elapsed;
    const state = stateOf(age);
    const p = entry.position;
    const m = marker(entry);
    m.setLatLng([p.lat, p.lon]);
    m.setTooltipContent(label(entry, state, age));
    const e = m.getElement();
    if (e) {
      e.classList.remove('state-reporting', 'state-late', 'state-silent');
      e.classList.add('state-' + state);
      e.dataset.unit = entry.unit.id;
      e.dataset.lat = p.lat;
      e.dataset.lon = p.lon;
      e.dataset.state = state;
      const arrow = e.querySelector('.arrow');
      // A unit standing still or without a course shows no heading.
      arrow.classList.toggle('still', p.course_deg === null || p.course_deg === undefined);
      arrow.style.transform = 'rotate(' + (p.course_deg || 0) + 'deg)';
    }
    let tr = rows.get(String(entry.unit.id));
    if (!tr) {
      tr = kv.el('tr', { 'data-unit': entry.unit.id },
        kv.el('td', {}, kv.el('a', { href: '/unit?id=' + entry.unit.id }, kv.unitName(entry.unit)), kv.el('br'),
          kv.el('a', { href: routeLink(entry), class: 'route-link' }, 'маршрут')),
        kv.el('td', { class: 'state' }), kv.el('td', { class: 'age num' }), kv.el('td', { class: 'speed num' }),
        kv.el('td', { class: 'quality' }), kv.el('td', { class: 'field' }));
      body.append(tr);
    }
    rows.delete(String(entry.unit.id));
    tr.dataset.lat = p.lat;
    tr.dataset.lon = p.lon;
    tr.dataset.state = state;
    tr.className = 'state-' + state;
    tr.querySelector('.state').replaceChildren(kv.el('span', { class: 'dot' }), STATE_TEXT[state]);
    tr.querySelector('.age').textContent = kv.ageMs(age);
    tr.querySelector('.speed').textContent = speedText(p);
    tr.querySelector('.quality').textContent = kv.quality(p);
    const field = tr.querySelector('.field');
    field.replaceChildren(entry.field ? kv.el('a', { href: '/field?id=' + entry.field.id }, fieldText(entry)) : '—');
    field.dataset.field = entry.field ? entry.field.id : '';
  }
  for (const tr of rows.values()) tr.remove();
}

// The fields worked today, drawn once each (again when uploaded anew).
async function drawFields(today) {
  const wanted = new Set(today.map((f) => f.id));
  for (const [id, f] of live.fields) {
    if (!wanted.has(id)) {
      f.layer.remove();
      live.fields.delete(id);
    }
  }
  for (const f of today) {
    const known = live.fields.get(f.id);
    if (known && known.uploaded === f.uploaded) continue;
    const data = await kv.api('/api/fields/' + f.id + '?tolerance=auto');
    const group = L.featureGroup();
    for (const feature of data.features) {
      const kind = feature.properties.kind;
      if (kind !== 'strip' && kind !== 'boundary') continue;
      const ring = feature.geometry.coordinates[0].map((c) => [c[1], c[0]]);
      L.polygon(ring, kind === 'strip'
        ? { color: '#008000', weight: 1, fillColor: '#008000', fillOpacity: 0.45, interactive: false }
        : { color: '#0000ff', weight: 2, fill: false, interactive: false }).addTo(group);
    }
    if (known) known.layer.remove();
    group.addTo(live.fieldLayer);
    live.fields.set(f.id, { uploaded: f.uploaded, layer: group });
  }
  document.getElementById('map').dataset.fieldsToday = String(live.fields.size);
}

function setOnline(online) {
  const notice = document.getElementById('offline');
  if (online) {
    live.offlineSince = null;
    notice.hidden = true;
    notice.textContent = '';
    return;
  }
  if (live.offlineSince === null) live.offlineSince = new Date();
  notice.textContent = 'Сервер не отвечает с ' + kv.clockTime(live.offlineSince) +
    '. Давность считается дальше по часам этой страницы.';
  notice.hidden = false;
}

async function refresh() {
  let data;
  try {
    data = await kv.api('/api/live');
  } catch (e) {
    setOnline(false);
    return;
  }
  live.answeredAt = clock();
  live.entries = data.units;
  live.lateMs = data.late_after_ms;
  live.silentMs = data.silent_after_ms;
  setOnline(true);
  tick();
  try {
    await drawFields(data.fields_today);
  } catch (e) {
    setOnline(false);
  }
  if (!live.fitted && (live.entries.length || live.fields.size)) {
    const bounds = L.latLngBounds(live.entries.map((e) => [e.position.lat, e.position.lon]));
    if (live.fieldLayer.getLayers().length) bounds.extend(live.fieldLayer.getBounds());
    live.map.fitBounds(bounds.pad(0.3), { maxZoom: live.fields.size ? 18 : 16 });
    live.fitted = true;
  }
  document.getElementById('updated').textContent = 'Обновлено ' + kv.clockTime(new Date());
  document.body.dataset.ready = '1';
  document.body.dataset.refreshes = String(Number(document.body.dataset.refreshes || 0) + 1);
}

// One request at a time: the next is asked for once the last has ended.
async function loop() {
  await refresh();
  setTimeout(loop, REFRESH_MS);
}

async function start() {
  kv.foldablePanel();
  live.map = await kv.map('map');
  live.fieldLayer = L.featureGroup().addTo(live.map);
  live.map.setView([55.75, 37.6], 5);
  setInterval(tick, 1000);
  await loop();
}

start().catch(kv.fail);
