#!/usr/bin/env python3
"""A map page of kvOffice (a field, or a unit's route) in headless Chromium:
each opening in a fresh browser (an empty cache, as a manager's first
look), logged in on the list of units first; prints for each opening the time
from the page's request to the map drawn and the bytes the page fetched (the
geometry and everything else)."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "office"))
from chromium import Browser, log_in  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--field", type=int)
    ap.add_argument("--path", help="the page, e.g. /route?unit=1&date=2026-12-11 (default: the field's)")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    target = a.path or f"/field?id={a.field}"
    geometry = "/route" if target.startswith("/route") else "/api/fields/"
    runs = []
    for _ in range(a.runs):
        with Browser() as b:
            # Logs in on the list of units, so that the opening below is
            # the page's first in this browser.
            log_in(b, a.base, a.user, a.password, "/")
            b.call("Network.enable", session=True)
            b.call("Network.setCacheDisabled", {"cacheDisabled": True}, session=True)
            b.open(a.base + target)
            drawn = int(b.wait_for("document.body.dataset.drawnMs", timeout=120))
            sizes = b.evaluate("""(() => {
                const r = performance.getEntriesByType('resource');
                const field = r.filter((e) => e.name.includes(%s));
                return { geometry: field.reduce((s, e) => s + e.encodedBodySize, 0),
                         all: r.reduce((s, e) => s + e.encodedBodySize, 0) + performance.getEntriesByType('navigation')[0].encodedBodySize };
              })()""" % json.dumps(geometry))
            detail = b.evaluate("document.getElementById('detail').textContent")
            shots = os.environ.get("KV_OFFICE_SHOTS")
            if shots and not runs and geometry == "/api/fields/":
                b.screenshot(os.path.join(shots, "office-field.png"))
                b.click_element("#bySpeed")
                b.screenshot(os.path.join(shots, "office-field-speed.png"))
            runs.append({"drawn_ms": drawn, "geometry_bytes": sizes["geometry"], "page_bytes": sizes["all"], "detail": detail})
    json.dump(runs, sys.stdout, ensure_ascii=False)
    print()


if __name__ == "__main__":
    main()
