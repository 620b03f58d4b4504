'use strict';
// A field on the map: the sprayed strips in the work screen's green, the
// measured boundaries in blue with their areas, the track as a thin line,
// optionally coloured by speed in colours of its own (never the strips'
// green: a headland turn must not look sprayed). The server sends the
// geometry simplified for the whole field; zooming in fetches it again as
// fine as the screen needs.

const STRIP = '#008000';
const BOUNDARY = '#0000ff';
const TRACK = '#303030';
const SPEED = { slow: '#f08c00', within: '#7b2cbf', fast: '#e00000', unknown: '#303030' };

const state = { map: null, data: null, tolerance: null, layers: null, fitted: false, loading: false };
window.kvField = state; // for the browser tests: where to click

function areaText(m2) {
  return kv.ha(m2) + ' га (' + kv.num(m2) + ' м²)';
}

function speedLimits() {
  const on = document.getElementById('bySpeed').checked;
  const min = parseFloat(document.getElementById('minSpeed').value);
  const max = parseFloat(document.getElementById('maxSpeed').value);
  return on ? { min: isNaN(min) ? -Infinity : min, max: isNaN(max) ? Infinity : max } : null;
}

// The track as runs of one colour, so a long track is a few lines, not one
// line per point.
function trackLines(feature, limits) {
  const coords = feature.geometry.coordinates;
  const speeds = feature.properties.speeds_kmh || [];
  if (!limits) {
    return [L.polyline(coords.map((c) => [c[1], c[0]]), { color: TRACK, weight: 1, interactive: false })];
  }
  const lines = [];
  let run = [];
  let runClass = null;
  const classOf = (v) => {
    if (v === null || v === undefined) return 'unknown';
    if (v < limits.min) return 'slow';
    return v > limits.max ? 'fast' : 'within';
  };
  for (let i = 0; i < coords.length; i++) {
    const c = classOf(speeds[i]);
    const p = [coords[i][1], coords[i][0]];
    if (runClass !== null && c !== runClass) {
      run.push(p);
      lines.push(L.polyline(run, { color: SPEED[runClass], weight: 3, interactive: false, className: 'speed-' + runClass }));
      run = [];
    }
    runClass = c;
    run.push(p);
  }
  if (run.length > 1) lines.push(L.polyline(run, { color: SPEED[runClass], weight: 3, interactive: false, className: 'speed-' + runClass }));
  return lines;
}

function draw() {
  const map = state.map;
  if (state.layers) state.layers.remove();
  const group = L.featureGroup();
  const limits = speedLimits();
  let strips = 0;
  let boundaries = 0;
  let trackPoints = 0;
  const features = state.data.features;
  // Strips first, the track over them, the boundaries on top where a click finds them.
  for (const f of features) {
    if (f.properties.kind !== 'strip') continue;
    strips++;
    const ring = f.geometry.coordinates[0].map((c) => [c[1], c[0]]);
    L.polygon(ring, {
      color: STRIP, weight: 1, fillColor: STRIP, fillOpacity: limits ? 0.25 : 0.55, fillRule: 'nonzero', interactive: false,
    }).addTo(group);
  }
  for (const f of features) {
    if (f.properties.kind !== 'track') continue;
    trackPoints += f.geometry.coordinates.length;
    for (const line of trackLines(f, limits)) line.addTo(group);
  }
  // The largest first: where measurements nest, the smaller one lies on
  // top, so a click inside it opens it and not the one around it.
  const rings = features.filter((f) => f.properties.kind === 'boundary')
    .sort((a, b) => b.properties.area_m2 - a.properties.area_m2);
  for (const f of rings) {
    boundaries++;
    const ring = f.geometry.coordinates[0].map((c) => [c[1], c[0]]);
    const text = 'Измерение ' + f.properties.k + ': ' + areaText(f.properties.area_m2);
    // Unfilled to the eye, yet a click inside finds it.
    const polygon = L.polygon(ring, { color: BOUNDARY, weight: 3, fillColor: BOUNDARY, fillOpacity: 0 });
    polygon.bindPopup(kv.el('span', {}, text), { className: 'area-popup' }); // an element: never read as HTML
    polygon.kvK = f.properties.k;
    polygon.addTo(group);
  }
  group.addTo(map);
  state.layers = group;
  const m = document.getElementById('map');
  m.dataset.strips = strips;
  m.dataset.boundaries = boundaries;
  m.dataset.trackPoints = trackPoints;
  const s = state.data.simplified;
  document.getElementById('detail').textContent = s
    ? 'Точность рисунка ' + kv.num(s.tolerance_m, 2) + ' м: ' + kv.num(s.points_out) + ' из ' + kv.num(s.points_in) + ' точек.'
    : '';
  document.getElementById('speedLegend').hidden = !limits;
}

// The point of boundary k that a click hits: inside its outline, on top.
state.boundaryPoint = function (k) {
  let found = null;
  state.layers.eachLayer((l) => {
    if (l.kvK === k) found = l;
  });
  if (!found) return null;
  const p = state.map.latLngToContainerPoint(found.getCenter());
  const r = document.getElementById('map').getBoundingClientRect();
  return { x: p.x + r.left, y: p.y + r.top };
};

function showPanel(props, features) {
  document.getElementById('title').textContent = kv.fieldName(props);
  document.title = 'kvOffice — ' + kv.fieldName(props);
  const unit = document.getElementById('unit');
  unit.replaceChildren('Машина ', kv.el('a', { href: '/unit?id=' + props.unit.id }, kv.unitName(props.unit)), ', поле № ' + props.number);
  document.getElementById('begin').textContent = kv.unitTime(props.date_begin);
  document.getElementById('end').textContent = kv.unitTime(props.date_end);
  document.getElementById('uploaded').textContent = kv.time(props.uploaded);
  const worked = document.getElementById('worked');
  if (props.worked) {
    worked.textContent = kv.haText(props.worked.area_m2);
    worked.dataset.areaM2 = props.worked.area_m2;
  } else {
    worked.textContent = '—';
  }
  const list = document.getElementById('boundaries');
  list.replaceChildren();
  for (const f of features) {
    if (f.properties.kind !== 'boundary') continue;
    list.append(kv.el('li', { 'data-k': f.properties.k, 'data-area-m2': f.properties.area_m2 },
      kv.el('b', {}, f.properties.k + ': '), kv.haText(f.properties.area_m2)));
  }
  if (!list.children.length) list.append(kv.el('li', {}, 'нет'));
}

async function load(tolerance) {
  state.loading = true;
  try {
    const id = encodeURIComponent(kv.param('id'));
    state.data = await kv.api('/api/fields/' + id + '?tolerance=' + (tolerance === null ? 'auto' : tolerance.toFixed(3)));
    const s = state.data.simplified;
    state.tolerance = s ? s.tolerance_m : 0;
    draw();
  } finally {
    state.loading = false;
  }
}

// The downloads of the field and the manager's name for it.
function showTools(props) {
  for (const format of ['kml', 'geojson', 'shp', 'isoxml']) {
    document.getElementById(format).href = '/api/fields/' + props.id + '/export?format=' + format;
  }
  kv.nameForm(document.getElementById('fieldName'), '/api/fields/' + props.id + '/name', props.display_name, (name) => {
    props.display_name = name;
    document.getElementById('title').textContent = kv.fieldName(props);
  });
}

async function start() {
  kv.foldablePanel();
  state.map = await kv.map('map');
  await load(null);
  showPanel(state.data.properties, state.data.features);
  showTools(state.data.properties);
  if (state.layers.getLayers().length) {
    state.map.fitBounds(state.layers.getBounds(), { padding: [20, 20] });
  } else {
    state.map.setView([0, 0], 2);
  }
  state.map.on('zoomend', () => {
    // Finer geometry when a pixel is smaller than the detail the server kept.
    const wanted = Math.max(0.05, kv.metresPerPixel(state.map));
    if (!state.loading && state.tolerance > 0 && wanted < state.tolerance / 2) load(wanted).catch(kv.fail);
  });
  for (const id of ['bySpeed', 'minSpeed', 'maxSpeed']) {
    document.getElementById(id).addEventListener('change', draw);
  }
  document.body.dataset.ready = '1';
  // Once the frame with the map has been painted: the time from the page's
  // request to a drawn field, for the page's benchmark.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    document.body.dataset.drawnMs = String(Math.round(performance.now()));
  }));
}

start().catch(kv.fail);
