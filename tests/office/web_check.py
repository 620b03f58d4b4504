#!/usr/bin/env python3
"""What a farm manager does on the office's web page, in headless Chromium:
opens a field without a session (and lands on the login), tries a wrong
password, logs in, reads the field's areas and clicks a boundary, opens the
live view, logs out. Prints what the pages showed as JSON; the calling test
compares it with what the unit computed."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, BrowserError, log_in  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--field", required=True, type=int)
    ap.add_argument("--shots", help="folder for screenshots of the field and the live view")
    a = ap.parse_args()
    out = {}
    target = f"/field?id={a.field}"
    with Browser() as b:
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
            return {
              title: document.getElementById('title').textContent,
              worked_m2: worked.dataset.areaM2 ? Number(worked.dataset.areaM2) : null,
              worked_text: worked.textContent,
              boundaries: [...document.querySelectorAll('#boundaries li[data-k]')].map((li) => ({
                k: Number(li.dataset.k), area_m2: Number(li.dataset.areaM2), text: li.textContent })),
              strips_drawn: Number(m.strips), boundaries_drawn: Number(m.boundaries), track_points: Number(m.trackPoints),
            };
          })()""")
        # A click on the first boundary shows its area.
        point = b.evaluate("kvField.boundaryPoint(%d)" % (out["field"]["boundaries"][0]["k"] if out["field"]["boundaries"] else 1))
        if point:
            b.click(point["x"], point["y"])
            out["popup"] = b.wait_for("document.querySelector('.area-popup') && document.querySelector('.area-popup').textContent")
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-field.png"))

        # The live view: every unit's last position.
        b.open(a.base + "/live")
        b.wait_for("document.body.dataset.ready === '1'")
        out["live"] = b.evaluate("""[...document.querySelectorAll('#positions tbody tr')].map((tr) => ({
            unit: Number(tr.dataset.unit), lat: Number(tr.dataset.lat), lon: Number(tr.dataset.lon),
            quality: tr.children[1].textContent }))""")
        out["live_markers"] = b.evaluate("document.querySelectorAll('.leaflet-marker-icon.vehicle').length")
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-live.png"))

        # Logging out ends the session: the API refuses the same browser.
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
