'use strict';
// The first of the route page's scripts, read before Leaflet and the others:
// it asks for the day's route as soon as the page arrives, so that the server
// reads the day meanwhile; kv.api hands that answer to route.js when it asks
// for the same address. It also names that address and the first day, for
// route.js.

// The API's address of a unit's route of a day (YYYY-MM-DD), thinned for
// the page (tolerance null) or to a tolerance in metres.
function routePath(unit, date, tolerance) {
  return '/api/units/' + encodeURIComponent(unit) + '/route?date=' + encodeURIComponent(date) +
    '&tolerance=' + (tolerance === null ? 'auto' : tolerance.toFixed(3));
}

// The day the page opens on: its address's date=, or today.
function firstRouteDay() {
  const asked = new URLSearchParams(location.search).get('date') || '';
  if (/^\d{4}-\d{2}-\d{2}$/.test(asked)) return asked;
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return now.getFullYear() + '-' + two(now.getMonth() + 1) + '-' + two(now.getDate());
}

(function () {
  const path = routePath(new URLSearchParams(location.search).get('unit'), firstRouteDay(), null);
  const response = fetch(path, { credentials: 'same-origin' });
  response.catch(() => {}); // a failure is reported where the answer is taken
  window.kvEarly = { path, response };
})();
