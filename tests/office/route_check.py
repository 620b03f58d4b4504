#!/usr/bin/env python3
"""A unit's route page in headless Chromium: the day's line and the marker
that the time slider moves. Moves the slider to each time given and prints
where the marker stands then, as JSON."""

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
    ap.add_argument("--unit", required=True, type=int)
    ap.add_argument("--day", required=True)
    ap.add_argument("--at", action="append", default=[], help="an ISO time to move the slider to")
    ap.add_argument("--shots")
    a = ap.parse_args()
    out = {"at": []}
    target = f"/route?unit={a.unit}&date={a.day}"
    with Browser(1366, 768) as b:
        log_in(b, a.base, a.user, a.password, target)
        b.wait_for("document.body.dataset.ready === '1' || !!document.getElementById('error')")
        out["page"] = b.evaluate("""(() => ({
            error: document.getElementById('error') && document.getElementById('error').textContent,
            day: document.getElementById('date').value,
            points: document.getElementById('points').textContent,
            first: document.getElementById('first').textContent, last: document.getElementById('last').textContent,
            drawn: Number(document.getElementById('map').dataset.routePoints),
            lines: Number(document.getElementById('map').dataset.routeLines),
            colours: [...new Set(kvRoute.layer.getLayers().map((l) => l.options.color))],
            slider_max: Number(document.getElementById('slider').max) }))()""")
        for iso in a.at:
            b.evaluate(f"""(() => {{ const s = document.getElementById('slider');
                s.value = String(Math.round((Date.parse({json.dumps(iso)}) - kvRoute.points[0].t) / 1000));
                s.dispatchEvent(new Event('input')); }})()""")
            out["at"].append(b.evaluate("""(() => { const at = document.getElementById('at');
                const m = kvRoute.marker.getLatLng();
                return { time: at.dataset.time, lat: m.lat, lon: m.lng, text: at.textContent }; })()"""))
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-route.png"))
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrowserError as e:
        print(json.dumps({"browser_error": str(e)}))
        sys.exit(3)
