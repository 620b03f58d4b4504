#!/usr/bin/env python3
"""What a farm manager does on the office's web page, in headless Chromium:
opens a field without a session (and lands on the login), tries a wrong
password, logs in, reads the field's areas, clicks inside nested
boundaries, colours the track by speed, opens the live view, then looks at
every page at a desktop's size and at a phone's, and logs out. Prints what
the pages showed as JSON; the calling test compares it with what the unit
computed."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, BrowserError  # noqa: E402

SIZES = {"desktop": (1366, 768, False), "phone": (390, 844, True)}

# What a page looks like at a size: whether the page itself runs wider than
# the screen, each table and the element it scrolls in, the map's width.
LAYOUT = """(() => {
  const w = window.innerWidth;
  const map = document.getElementById('map');
  const side = document.querySelector('.side');
  return {
    width: w,
    page_overflows: document.documentElement.scrollWidth > w + 1,
    tables: [...document.querySelectorAll('table')].map((t) => {
      const box = t.parentElement;
      const style = getComputedStyle(box);
      return { id: t.id, table_width: t.getBoundingClientRect().width,
               box_width: box.getBoundingClientRect().width,
               box_scrolls: style.overflowX === 'auto' || style.overflowX === 'scroll' };
    }),
    map_width: map ? map.getBoundingClientRect().width : null,
    map_height: map ? map.getBoundingClientRect().height : null,
    side_width: side ? side.getBoundingClientRect().width : null,
    fold: !!document.getElementById('fold') && getComputedStyle(document.getElementById('fold')).display !== 'none',
  };
})()"""


def set_size(b, size):
    width, height, mobile = SIZES[size]
    b.call("Emulation.setDeviceMetricsOverride",
           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile}, session=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--field", required=True, type=int)
    ap.add_argument("--unit", required=True, type=int)
    ap.add_argument("--day", required=True, help="a day of the unit's reports, YYYY-MM-DD")
    ap.add_argument("--shots", help="folder for screenshots of every page at both sizes")
    a = ap.parse_args()
    out = {}
    target = f"/field?id={a.field}"
    with Browser(1366, 768) as b:
        set_size(b, "desktop")
        # No session: the page sends the browser to the login.
        b.open(a.base + target)
        b.wait_for("location.pathname === '/login'")
        out["login_next"] = b.evaluate("document.querySelector('input[name=next]').value")

        # A wrong password is refused on the login page.
        b.type_into("#name", a.user)
        b.type_into("#password", a.password + "-wrong")
        b.click_element("#submit")
        out["wrong_password"] = b.wait_for("document.getElementById('message') && document.getElementById('message').textContent")
        out["after_wrong_password"] = b.evaluate("location.pathname")

        # The right one opens the field asked for first.
        b.type_into("#name", a.user)
        b.type_into("#password", a.password)
        b.click_element("#submit")
        b.wait_for(f"location.pathname + location.search === {json.dumps(target)}")
        b.wait_for("document.body.dataset.ready === '1' || !!document.getElementById('error')")
        out["field_error"] = b.evaluate("document.getElementById('error') && document.getElementById('error').textContent")
        if out["field_error"]:
            json.dump(out, sys.stdout, ensure_ascii=False)
            return 1
        out["field"] = b.evaluate("""(() => {
            const m = document.getElementById('map').dataset;
            const worked = document.getElementById('worked');
            const text = (id) => document.getElementById(id).textContent;
            return {
              title: text('title'),
              worked_m2: worked.dataset.areaM2 ? Number(worked.dataset.areaM2) : null,
              worked_text: worked.textContent,
              times: [text('begin'), text('end'), text('uploaded')],
              boundaries: [...document.querySelectorAll('#boundaries li[data-k]')].map((li) => ({
                k: Number(li.dataset.k), area_m2: Number(li.dataset.areaM2), text: li.textContent })),
              strips_drawn: Number(m.strips), boundaries_drawn: Number(m.boundaries), track_points: Number(m.trackPoints),
            };
          })()""")
        # A click in the middle of each measurement opens that one, even
        # where another lies around it.
        out["popups"] = {}
        for boundary in out["field"]["boundaries"]:
            k = boundary["k"]
            point = b.evaluate("kvField.boundaryPoint(%d)" % k)
            b.evaluate("void kvField.map.closePopup()")
            b.wait_for("!document.querySelector('.area-popup')")
            b.click(point["x"], point["y"])
            out["popups"][str(k)] = b.wait_for(
                "document.querySelector('.area-popup .leaflet-popup-content') &&"
                " document.querySelector('.area-popup .leaflet-popup-content').textContent")
        b.evaluate("void kvField.map.closePopup()")

        # The track by speed: the colours drawn and the legend's.
        b.click_element("#bySpeed")
        out["speed"] = b.evaluate("""(() => {
            const lines = kvField.layers.getLayers().filter((l) => l instanceof L.Polyline && !(l instanceof L.Polygon));
            const hex = (c) => { const m = c.match(/\\d+/g); return '#' + m.slice(0, 3).map((n) => Number(n).toString(16).padStart(2, '0')).join(''); };
            const legend = document.getElementById('speedLegend');
            return {
              line_colours: [...new Set(lines.map((l) => l.options.color.toLowerCase()))],
              legend_shown: !legend.hidden,
              legend: [...legend.querySelectorAll('li')].map((li) => ({
                text: li.textContent, colour: hex(getComputedStyle(li.querySelector('.swatch')).backgroundColor) })),
              strip_colour: '#008000',
            };
          })()""")
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-field-speed.png"))
        b.click_element("#bySpeed")

        # The live view: every unit's last position.
        b.open(a.base + "/live")
        b.wait_for("document.body.dataset.ready === '1' && document.querySelectorAll('#positions tbody tr').length > 0")
        out["live"] = b.evaluate("""[...document.querySelectorAll('#positions tbody tr')].map((tr) => ({
            unit: Number(tr.dataset.unit), lat: Number(tr.dataset.lat), lon: Number(tr.dataset.lon),
            state: tr.dataset.state, quality: tr.querySelector('.quality').textContent,
            speed: tr.querySelector('.speed').textContent, field: tr.querySelector('.field').textContent }))""")
        out["live_markers"] = b.evaluate("document.querySelectorAll('.leaflet-marker-icon.vehicle').length")

        # Every page at both sizes.
        pages = {"login": "/login", "units": "/", "unit": f"/unit?id={a.unit}", "field": target, "live": "/live",
                 "route": f"/route?unit={a.unit}&date={a.day}"}
        out["layout"] = {}
        for size in SIZES:
            set_size(b, size)
            for name, path in pages.items():
                b.open(a.base + path)
                if name != "login":
                    b.wait_for("document.body.dataset.ready === '1' || !!document.getElementById('error')")
                b.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))")
                layout = b.evaluate(LAYOUT)
                layout["error"] = b.evaluate("document.getElementById('error') && document.getElementById('error').textContent")
                out["layout"][f"{name}-{size}"] = layout
                if a.shots:
                    b.screenshot(os.path.join(a.shots, f"office-{name}-{size}.png"))
        set_size(b, "desktop")

        # Logging out ends the session: the API refuses the same browser.
        b.open(a.base + "/")
        b.wait_for("document.body.dataset.ready === '1'")
        b.click_element("#logout")
        b.wait_for("location.pathname === '/login'")
        out["api_after_logout"] = b.evaluate("fetch('/api/units').then((r) => r.status)")
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrowserError as e:
        print(json.dumps({"browser_error": str(e)}))
        sys.exit(3)
