'use strict';
// Every unit's last position and heading, its solution and the age of its
// report, refreshed every two seconds.

const REFRESH_MS = 2000;
const markers = new Map(); // unit id -> marker
let map = null;
let fitted = false;

function label(entry, now) {
  return kv.unitName(entry.unit) + ' · ' + kv.quality(entry.position) + ' · ' + kv.age(entry.position.received, now);
}

function place(entry, now) {
  const p = entry.position;
  const at = [p.lat, p.lon];
  let m = markers.get(entry.unit.id);
  if (!m) {
    m = L.marker(at, {
      icon: L.divIcon({ className: 'vehicle', html: '<div class="arrow"></div>', iconSize: [28, 28], iconAnchor: [14, 14] }),
      keyboard: false,
    });
    m.bindTooltip('', { permanent: true, direction: 'right', offset: [14, 0], className: 'vehicle-label' });
    m.addTo(map);
    markers.set(entry.unit.id, m);
  }
  m.setLatLng(at);
  // An element, not a string: Leaflet puts a string in as markup, and val,
  // num and the mode are whatever the unit sent.
  m.setTooltipContent(kv.el('span', {}, label(entry, now)));
  const arrow = m.getElement() && m.getElement().querySelector('.arrow');
  if (arrow) {
    // A unit standing still or without a course shows no heading.
    arrow.classList.toggle('still', p.course_deg === null);
    arrow.style.transform = 'rotate(' + (p.course_deg || 0) + 'deg)';
  }
  const e = m.getElement();
  if (e) {
    e.dataset.unit = entry.unit.id;
    e.dataset.lat = p.lat;
    e.dataset.lon = p.lon;
  }
}

function table(entries, now) {
  const body = document.querySelector('#positions tbody');
  body.replaceChildren();
  for (const entry of entries) {
    body.append(kv.el('tr', { 'data-unit': entry.unit.id, 'data-lat': entry.position.lat, 'data-lon': entry.position.lon },
      kv.el('td', {}, kv.el('a', { href: '/unit?id=' + entry.unit.id }, kv.unitName(entry.unit))),
      kv.el('td', {}, kv.quality(entry.position)),
      kv.el('td', {}, kv.age(entry.position.received, now))));
  }
}

async function refresh() {
  const entries = await kv.api('/api/positions');
  const now = Date.now();
  for (const entry of entries) place(entry, now);
  table(entries, now);
  if (!fitted && entries.length) {
    map.fitBounds(L.latLngBounds(entries.map((e) => [e.position.lat, e.position.lon])).pad(0.5), { maxZoom: 16 });
    fitted = true;
  }
  document.getElementById('updated').textContent = 'Обновлено ' + new Date(now).toLocaleTimeString('ru-RU');
  document.body.dataset.ready = '1';
  document.body.dataset.refreshes = String(Number(document.body.dataset.refreshes || 0) + 1);
}

async function start() {
  map = await kv.map('map');
  map.setView([55.75, 37.6], 5);
  await refresh();
  setInterval(() => refresh().catch(kv.fail), REFRESH_MS);
}

start().catch(kv.fail);
