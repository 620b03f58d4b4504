'use strict';
// Asks for the day's route as soon as the page arrives, before Leaflet and
// the page's own scripts are read, so that the server reads the day
// meanwhile; route.js takes the answer when it asks for the same address.
(function () {
  const q = new URLSearchParams(location.search);
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const date = /^\d{4}-\d{2}-\d{2}$/.test(q.get('date') || '')
    ? q.get('date')
    : now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate());
  const path = '/api/units/' + encodeURIComponent(q.get('unit')) + '/route?date=' + encodeURIComponent(date) + '&tolerance=auto';
  const response = fetch(path, { credentials: 'same-origin' });
  response.catch(() => {}); // a failure is reported where the answer is taken
  window.kvEarly = { path, response };
})();
