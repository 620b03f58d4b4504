'use strict';
// The work of a period: every field worked with its areas, hours and
// kilometres, a total per unit and for all; sorted by any column, of one
// unit or all; the same as a spreadsheet and the coverage as files.

const state = { rows: [], key: null, descending: false, zone: undefined };

// A time in the farm's zone, the report's days being the farm's.
function time(iso) {
  if (!iso) return '—';
  return new Date(iso).toLocaleString('ru-RU', { timeZone: state.zone });
}

function day(date) {
  const p = (n) => String(n).padStart(2, '0');
  return date.getFullYear() + '-' + p(date.getMonth() + 1) + '-' + p(date.getDate());
}

function number(v, digits) {
  return v === null || v === undefined ? '—' : v.toFixed(digits).replace('.', ',');
}

function hectares(area) {
  return area ? number(area.area_ha, 4) : '—';
}

function query() {
  const q = new URLSearchParams({ from: document.getElementById('from').value, to: document.getElementById('to').value });
  const unit = document.getElementById('unit').value;
  if (unit) q.set('unit', unit);
  return q.toString();
}

// The value a column sorts by.
function sortValue(row, key) {
  switch (key) {
    case 'unit': return kv.unitName(row.unit).toLowerCase();
    case 'field': return kv.fieldName(row.field).toLowerCase();
    case 'number': return row.field.number;
    case 'start': return row.field.start || '';
    case 'end': return row.field.end || '';
    case 'worked': return row.field.worked ? row.field.worked.area_m2 : -1;
    case 'measured': return row.field.measured ? row.field.measured.area_m2 : -1;
    default: return row.field[key] === null ? -1 : row.field[key];
  }
}

function fieldRow(row) {
  const f = row.field;
  return kv.el('tr', { 'data-field': f.id, 'data-unit': row.unit.id },
    kv.el('td', {}, kv.el('a', { href: '/unit?id=' + row.unit.id }, kv.unitName(row.unit))),
    kv.el('td', {}, kv.el('a', { href: '/field?id=' + f.id }, kv.fieldName(f))),
    kv.el('td', { class: 'num' }, f.number),
    kv.el('td', {}, time(f.start)),
    kv.el('td', {}, time(f.end)),
    kv.el('td', { class: 'num', 'data-m2': f.worked ? f.worked.area_m2 : '' }, hectares(f.worked)),
    kv.el('td', { class: 'num', 'data-m2': f.measured ? f.measured.area_m2 : '' }, hectares(f.measured)),
    kv.el('td', { class: 'num' }, number(f.hours, 2)),
    kv.el('td', { class: 'num' }, number(f.km_driven, 2)),
    kv.el('td', { class: 'num' }, number(f.km_sprayed, 2)));
}

function totalRow(label, t, unitId) {
  return kv.el('tr', { class: 'total', 'data-total': unitId === undefined ? 'all' : unitId },
    kv.el('td', { colspan: 2 }, label),
    kv.el('td', { class: 'num' }, t.fields),
    kv.el('td', {}, ''),
    kv.el('td', {}, ''),
    kv.el('td', { class: 'num', 'data-m2': t.worked.area_m2 }, hectares(t.worked)),
    kv.el('td', { class: 'num', 'data-m2': t.measured.area_m2 }, hectares(t.measured)),
    kv.el('td', { class: 'num' }, number(t.hours, 2)),
    kv.el('td', { class: 'num' }, number(t.km_driven, 2)),
    kv.el('td', { class: 'num' }, number(t.km_sprayed, 2)));
}

function drawRows() {
  const rows = state.rows.slice();
  if (state.key) {
    rows.sort((a, b) => {
      const x = sortValue(a, state.key), y = sortValue(b, state.key);
      const c = x < y ? -1 : x > y ? 1 : 0;
      return state.descending ? -c : c;
    });
  }
  document.querySelector('#report tbody').replaceChildren(...rows.map(fieldRow));
  for (const th of document.querySelectorAll('#report th')) {
    th.classList.toggle('sorted', th.dataset.key === state.key);
    th.classList.toggle('descending', th.dataset.key === state.key && state.descending);
  }
}

async function show() {
  const q = query();
  history.replaceState(null, '', '/report?' + q);
  const report = await kv.api('/api/report?' + q);
  state.zone = report.time_zone;
  state.rows = [];
  const foot = [];
  for (const u of report.units) {
    for (const f of u.fields) state.rows.push({ unit: u.unit, field: f });
    foot.push(totalRow('Итого ' + kv.unitName(u.unit), u.totals, u.unit.id));
  }
  foot.push(totalRow('Итого', report.totals));
  drawRows();
  document.querySelector('#report tfoot').replaceChildren(...foot);
  document.getElementById('empty').hidden = state.rows.length > 0;
  document.getElementById('zone').textContent = 'Дни и время — часовой пояс ' + report.time_zone + '.';
  document.getElementById('csv').href = '/api/report.csv?' + q;
  for (const format of ['kml', 'geojson', 'shp', 'isoxml']) {
    document.getElementById(format).href = '/api/export?' + q + '&format=' + format;
  }
  document.body.dataset.ready = '1';
}

async function start() {
  const today = day(new Date());
  document.getElementById('from').value = kv.param('from') || today;
  document.getElementById('to').value = kv.param('to') || kv.param('from') || today;
  const select = document.getElementById('unit');
  for (const u of await kv.api('/api/units')) select.append(kv.el('option', { value: u.id }, kv.unitName(u)));
  select.value = kv.param('unit') || '';
  document.getElementById('period').addEventListener('submit', (event) => {
    event.preventDefault();
    show().catch(kv.fail);
  });
  select.addEventListener('change', () => show().catch(kv.fail));
  for (const th of document.querySelectorAll('#report th')) {
    th.addEventListener('click', () => {
      state.descending = state.key === th.dataset.key ? !state.descending : false;
      state.key = th.dataset.key;
      drawRows();
    });
  }
  await show();
}

start().catch(kv.fail);
