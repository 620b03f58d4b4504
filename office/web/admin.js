'use strict';
// Who uses the office: users with their roles and units, the units' keys,
// the live sessions. Every name here came from a person or a unit: text only.

const ROLES = { admin: 'администратор', manager: 'менеджер', viewer: 'только просмотр' };
let units = []; // every unit, for the choice of a user's units

function say(text, error) {
  const m = document.getElementById('message');
  m.textContent = text;
  m.className = error ? 'error' : 'note';
}

// Runs a change and shows what came of it; the lists are read again.
async function change(what, action) {
  try {
    await action();
    say(what);
  } catch (e) {
    say('Ошибка: ' + e.message, true);
  }
  await refresh();
}

// Checkboxes of every unit; checked: the ids in chosen.
function unitPicker(chosen, prefix) {
  const box = kv.el('div', { class: 'units-pick' });
  for (const u of units) {
    const input = kv.el('input', { type: 'checkbox', value: u.id, id: prefix + u.id });
    input.checked = chosen.includes(u.id);
    box.append(kv.el('label', {}, input, ' ' + kv.unitName(u)));
  }
  return box;
}

function picked(box) {
  const ids = [...box.querySelectorAll('input[type=checkbox]:checked')].map((i) => Number(i.value));
  return ids.length ? ids : 'all';
}

function unitsText(list) {
  if (list === 'all') return 'все';
  return list.map((id) => {
    const u = units.find((x) => x.id === id);
    return u ? kv.unitName(u) : '#' + id;
  }).join(', ') || 'ни одной';
}

function userRow(u) {
  const role = kv.el('select', { 'data-user': u.id, class: 'role' });
  for (const [value, text] of Object.entries(ROLES)) {
    const o = kv.el('option', { value }, text);
    o.selected = value === u.role;
    role.append(o);
  }
  role.addEventListener('change', () => change('Роль изменена.', () => kv.send('POST', '/api/users/' + u.id, { role: role.value })));

  const pick = unitPicker(u.units === 'all' ? [] : u.units, 'u' + u.id + '-');
  pick.hidden = true;
  const editUnits = kv.el('button', { type: 'button', class: 'units' }, 'изменить');
  editUnits.addEventListener('click', () => {
    if (pick.hidden) {
      pick.hidden = false;
      editUnits.textContent = 'сохранить';
    } else {
      change('Машины пользователя изменены.', () => kv.send('POST', '/api/users/' + u.id, { units: picked(pick) }));
    }
  });

  const password = kv.el('input', { type: 'password', autocomplete: 'new-password', placeholder: 'от 8 знаков', class: 'password' });
  const setPassword = kv.el('button', { type: 'button', class: 'set-password' }, 'задать');
  setPassword.addEventListener('click', () => change('Пароль изменён; сеансы пользователя завершены.',
    () => kv.send('POST', '/api/users/' + u.id, { password: password.value })));

  // Two steps, no dialog: the first click asks, the second removes.
  const remove = kv.el('button', { type: 'button', class: 'remove' }, 'удалить');
  remove.addEventListener('click', () => {
    if (remove.dataset.sure !== '1') {
      remove.dataset.sure = '1';
      remove.textContent = 'точно удалить?';
      return;
    }
    change('Пользователь удалён.', () => kv.send('DELETE', '/api/users/' + u.id));
  });

  return kv.el('tr', { 'data-user': u.id, 'data-name': u.name },
    kv.el('td', {}, u.name),
    kv.el('td', {}, role),
    kv.el('td', {}, unitsText(u.units), ' ', editUnits, pick),
    kv.el('td', {}, password, ' ', setPassword),
    kv.el('td', {}, remove));
}

function unitKeyRow(u) {
  const renew = kv.el('button', { type: 'button', class: 'renew' }, u.key_set ? 'новый ключ' : 'выдать ключ');
  renew.addEventListener('click', () => enrol(u.val, u.num));
  return kv.el('tr', { 'data-unit': u.id }, kv.el('td', {}, kv.unitName(u)), kv.el('td', {}, u.key_set ? kv.time(u.key_set) : 'нет'),
    kv.el('td', {}, renew));
}

function sessionRow(s) {
  const end = kv.el('button', { type: 'button', class: 'end' }, s.current ? 'выйти' : 'завершить');
  end.addEventListener('click', async () => {
    await change('Сеанс завершён.', () => kv.send('DELETE', '/api/sessions/' + s.id));
  });
  return kv.el('tr', { 'data-session': s.id, 'data-user': s.user, 'data-current': s.current ? '1' : '0' },
    kv.el('td', {}, s.user + (s.current ? ' (этот сеанс)' : '')),
    kv.el('td', {}, kv.time(s.created)),
    kv.el('td', {}, kv.time(s.expires)),
    kv.el('td', {}, s.address),
    kv.el('td', { class: 'agent' }, s.agent),
    kv.el('td', {}, end));
}

async function enrol(val, num) {
  try {
    const answer = await kv.send('POST', '/api/units/enrol', { val, num });
    document.getElementById('new-key-unit').textContent = answer.val + ' / ' + answer.num;
    document.getElementById('new-key-value').textContent = answer.key;
    document.getElementById('new-key').hidden = false;
    say('Ключ выдан.');
  } catch (e) {
    say('Ошибка: ' + e.message, true);
  }
  await refresh();
}

async function refresh() {
  const me = await kv.me;
  units = await kv.api('/api/units');
  if (me.admin) {
    document.getElementById('users-section').hidden = false;
    document.getElementById('keys-section').hidden = false;
    const users = await kv.api('/api/users');
    document.querySelector('#users tbody').replaceChildren(...users.map(userRow));
    document.querySelector('#unit-keys tbody').replaceChildren(...units.map(unitKeyRow));
    const box = document.getElementById('new-units');
    box.replaceChildren(...unitPicker([], 'new-').children);
  }
  const sessions = await kv.api('/api/sessions');
  document.querySelector('#sessions tbody').replaceChildren(...sessions.map(sessionRow));
  document.body.dataset.ready = '1';
  document.body.dataset.refreshes = String(Number(document.body.dataset.refreshes || 0) + 1);
  if (!sessions.some((s) => s.current)) location.href = '/login';
}

function start() {
  document.getElementById('add-user').addEventListener('submit', (e) => {
    e.preventDefault();
    const body = {
      name: document.getElementById('new-name').value,
      password: document.getElementById('new-password').value,
      role: document.getElementById('new-role').value,
      units: picked(document.getElementById('new-units')),
    };
    change('Пользователь добавлен.', async () => {
      await kv.send('POST', '/api/users', body);
      document.getElementById('add-user').reset();
    });
  });
  document.getElementById('enrol').addEventListener('submit', (e) => {
    e.preventDefault();
    enrol(document.getElementById('enrol-val').value, document.getElementById('enrol-num').value);
  });
  return refresh();
}

start().catch(kv.fail);
