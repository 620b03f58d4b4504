'use strict';
// A unit's route of a day: its reports as a line coloured by the fix, thinned
// by the server for the zoom shown (and fetched again, finer, when zooming
// in), and a slider that moves a marker along it by time.

const FIX_COLOURS = { R: '#1f3f9e', F: '#00a3b4', D: '#e08000', A: '#c0182a' };
const OTHER_FIX = '#7a7a7a';

const route = { map: null, data: null, tolerance: null, layer: null, marker: null, points: [], loading: false };
window.kvRoute = route; // for the browser tests

function fixColour(fix) {
  return FIX_COLOURS[fix] || OTHER_FIX;
}

// Every point of the answer in time order: { t (ms), lat, lon, fix, speed, piece }.
function flatten(data) {
  const out = [];
  data.features.forEach((f, piece) => {
    const g = f.geometry;
    const coords = g.type === 'Point' ? [g.coordinates] : g.coordinates;
    const p = f.properties;
    coords.forEach((c, i) => out.push({ t: Date.parse(p.times[i]), lat: c[1], lon: c[0], fix: p.fix[i], speed: p.speeds_kmh[i], piece }));
  });
  return out;
}

// A piece as runs of one fix, so a day is a few lines, not one per point.
function pieceLines(points, group) {
  let run = [];
  let fix = null;
  let lines = 0;
  const flush = () => {
    if (run.length > 1) {
      L.polyline(run, { color: fixColour(fix), weight: 3, interactive: false }).addTo(group);
      lines++;
    }
  };
  for (const p of points) {
    const at = [p.lat, p.lon];
    if (fix !== null && p.fix !== fix) {
      run.push(at);
      flush();
      run = [];
    }
    fix = p.fix;
    run.push(at);
  }
  if (points.length === 1) {
    L.circleMarker([points[0].lat, points[0].lon], { radius: 3, color: fixColour(fix), interactive: false }).addTo(group);
  } else {
    flush();
  }
  return lines;
}

function draw() {
  if (route.layer) route.layer.remove();
  route.layer = L.featureGroup();
  const byPiece = new Map();
  for (const p of route.points) {
    if (!byPiece.has(p.piece)) byPiece.set(p.piece, []);
    byPiece.get(p.piece).push(p);
  }
  let lines = 0;
  for (const points of byPiece.values()) lines += pieceLines(points, route.layer);
  route.layer.addTo(route.map);
  const m = document.getElementById('map').dataset;
  m.routePoints = String(route.points.length);
  m.routeLines = String(lines);
  const s = route.data.simplified;
  document.getElementById('detail').textContent = s && s.points_in
    ? 'Точность рисунка ' + kv.num(s.tolerance_m, 2) + ' м: ' + kv.num(s.points_out) + ' из ' + kv.num(s.points_in) + ' точек.'
    : '';
}

// The marker at time t (ms): between the two points around it, along the
// line; at the point itself across a pause.
function placeAt(t) {
  const pts = route.points;
  if (!pts.length) return;
  let lo = 0;
  let hi = pts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (pts[mid].t <= t) lo = mid; else hi = mid - 1;
  }
  const a = pts[lo];
  const b = pts[Math.min(lo + 1, pts.length - 1)];
  let lat = a.lat;
  let lon = a.lon;
  if (b !== a && b.piece === a.piece && b.t > a.t && t > a.t) {
    const f = Math.min(1, (t - a.t) / (b.t - a.t));
    lat = a.lat + (b.lat - a.lat) * f;
    lon = a.lon + (b.lon - a.lon) * f;
  }
  if (!route.marker) {
    route.marker = L.circleMarker([lat, lon], { radius: 8, color: '#000', weight: 2, fillColor: '#ffd400', fillOpacity: 1, interactive: false });
    route.marker.addTo(route.map);
  }
  route.marker.setLatLng([lat, lon]);
  const at = document.getElementById('at');
  at.textContent = kv.clockTime(new Date(t)) + ' · ' + (a.speed === null || a.speed === undefined ? '—' : kv.num(a.speed, 1) + ' км/ч') +
    ' · ' + kv.quality({ status: a.fix === 'V' ? 'V' : 'A', mode: a.fix });
  at.dataset.lat = lat;
  at.dataset.lon = lon;
  at.dataset.time = new Date(t).toISOString();
}

function setupSlider() {
  const slider = document.getElementById('slider');
  const pts = route.points;
  if (!pts.length) {
    slider.disabled = true;
    return;
  }
  const first = pts[0].t;
  const last = pts[pts.length - 1].t;
  slider.min = '0';
  slider.max = String(Math.round((last - first) / 1000));
  if (slider.disabled || Number(slider.value) > Number(slider.max)) slider.value = '0';
  slider.disabled = false;
  placeAt(first + Number(slider.value) * 1000);
}

// The day field holds dd.mm.yyyy, the page's form of a date; the API takes YYYY-MM-DD.
function dayOfField() {
  const m = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$/.exec(document.getElementById('date').value);
  return m ? m[3] + '-' + m[2].padStart(2, '0') + '-' + m[1].padStart(2, '0') : null;
}

function setDayField(iso) {
  const [y, mo, d] = iso.split('-');
  document.getElementById('date').value = d + '.' + mo + '.' + y;
}

function fetchRoute(tolerance) {
  return kv.api(routePath(kv.param('unit'), dayOfField() || '', tolerance));
}

// Draws the route of the answer (a request of fetchRoute), or of a new
// request for that tolerance.
async function load(tolerance, answer) {
  route.loading = true;
  try {
    route.data = await (answer || fetchRoute(tolerance));
    route.tolerance = route.data.simplified.tolerance_m;
    route.points = flatten(route.data);
    draw();
    setupSlider();
  } finally {
    route.loading = false;
  }
}

function showHead() {
  const props = route.data.properties;
  document.getElementById('title').textContent = 'Маршрут ' + kv.unitName(props.unit);
  document.title = 'kvOffice — маршрут ' + kv.unitName(props.unit);
  document.getElementById('unit').replaceChildren('Машина ', kv.el('a', { href: '/unit?id=' + props.unit.id }, kv.unitName(props.unit)));
  document.getElementById('points').textContent = kv.num(props.points);
  const pts = route.points;
  document.getElementById('first').textContent = pts.length ? kv.time(pts[0].t) : '—';
  document.getElementById('last').textContent = pts.length ? kv.time(pts[pts.length - 1].t) : '—';
}

async function show(answer) {
  route.tolerance = null;
  await load(null, answer);
  showHead();
  if (route.layer.getLayers().length) route.map.fitBounds(route.layer.getBounds(), { padding: [20, 20], maxZoom: 18 });
  document.body.dataset.ready = '1';
  requestAnimationFrame(() => requestAnimationFrame(() => {
    document.body.dataset.drawnMs = String(Math.round(performance.now()));
  }));
}

async function start() {
  kv.foldablePanel();
  setDayField(firstRouteDay());
  // The day's route was asked for as the page arrived (route-early.js):
  // this takes that answer, while the map is made.
  const first = fetchRoute(null);
  first.catch(() => {}); // its failure is reported where it is awaited
  route.map = await kv.map('map');
  route.map.setView([55.75, 37.6], 5); // a view before anything is drawn on it
  await show(first);
  document.getElementById('slider').addEventListener('input', (e) => {
    if (route.points.length) placeAt(route.points[0].t + Number(e.target.value) * 1000);
  });
  const shift = (days) => {
    const [y, m, d] = (dayOfField() || kv.day(new Date())).split('-').map(Number);
    setDayField(kv.day(new Date(y, m - 1, d + days)));
    document.getElementById('day').requestSubmit();
  };
  document.getElementById('prevDay').addEventListener('click', () => shift(-1));
  document.getElementById('nextDay').addEventListener('click', () => shift(1));
  document.getElementById('day').addEventListener('submit', (e) => {
    e.preventDefault();
    const date = dayOfField();
    if (!date) return;
    history.replaceState(null, '', '/route?unit=' + encodeURIComponent(kv.param('unit')) + '&date=' + encodeURIComponent(date));
    document.body.dataset.ready = '0';
    show().catch(kv.fail);
  });
  route.map.on('zoomend', () => {
    const wanted = Math.max(0.05, kv.metresPerPixel(route.map));
    if (!route.loading && route.tolerance > 0 && wanted < route.tolerance / 2) load(wanted).catch(kv.fail);
  });
}

start().catch(kv.fail);
