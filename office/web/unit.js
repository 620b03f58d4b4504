'use strict';
// A unit's fields with their areas.

async function showFields() {
  const id = kv.param('id');
  const units = await kv.api('/api/units');
  const unit = units.find((u) => String(u.id) === id);
  const title = () => {
    document.getElementById('title').textContent = 'Поля машины ' + kv.unitName(unit);
    document.title = 'kvOffice — ' + kv.unitName(unit);
  };
  if (unit) {
    title();
    kv.nameForm(document.getElementById('unitName'), '/api/units/' + unit.id + '/name', unit.display_name, (name) => {
      unit.display_name = name;
      title();
    });
  }
  const fields = await kv.api('/api/units/' + encodeURIComponent(id) + '/fields');
  const body = document.querySelector('#fields tbody');
  for (const f of fields) {
    const boundaries = (f.boundaries || []).map((b) => b.k + ': ' + kv.ha(b.area_m2)).join('; ');
    body.append(kv.el('tr', { 'data-field': f.id },
      kv.el('td', {}, kv.el('a', { href: '/field?id=' + f.id }, kv.fieldName(f))),
      kv.el('td', { class: 'num' }, f.number),
      kv.el('td', {}, kv.unitTime(f.date_begin)),
      kv.el('td', {}, kv.unitTime(f.date_end)),
      kv.el('td', { class: 'num' }, f.worked ? kv.ha(f.worked.area_m2) : '—'),
      kv.el('td', {}, boundaries || '—'),
      kv.el('td', {}, kv.time(f.uploaded))));
  }
  document.getElementById('empty').hidden = fields.length > 0;
  document.body.dataset.ready = '1';
}

showFields().catch(kv.fail);
