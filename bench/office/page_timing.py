#!/usr/bin/env python3
"""The field page of kvOffice in headless Chromium: logs in, opens the field
several times (the first is the server's first drawing of it, the others
come from its cache), and prints for each opening the time from the page's request
to the map drawn and the bytes the page fetched (the field's geometry and
everything else)."""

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
    ap.add_argument("--field", required=True, type=int)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    target = f"/field?id={a.field}"
    runs = []
    with Browser() as b:
        # Logs in on the list of units, so that the first opening of the
        # field below is the server's first drawing of it.
        log_in(b, a.base, a.user, a.password, "/")
        for _ in range(a.runs):
            b.call("Network.enable", session=True)
            b.call("Network.setCacheDisabled", {"cacheDisabled": True}, session=True)
            b.open(a.base + target)
            drawn = int(b.wait_for("document.body.dataset.drawnMs", timeout=120))
            sizes = b.evaluate("""(() => {
                const r = performance.getEntriesByType('resource');
                const field = r.filter((e) => e.name.includes('/api/fields/'));
                return { geometry: field.reduce((s, e) => s + e.encodedBodySize, 0),
                         all: r.reduce((s, e) => s + e.encodedBodySize, 0) + performance.getEntriesByType('navigation')[0].encodedBodySize };
              })()""")
            detail = b.evaluate("document.getElementById('detail').textContent")
            shots = os.environ.get("KV_OFFICE_SHOTS")
            if shots and not runs:
                b.screenshot(os.path.join(shots, "office-field.png"))
                b.click_element("#bySpeed")
                b.screenshot(os.path.join(shots, "office-field-speed.png"))
            runs.append({"drawn_ms": drawn, "geometry_bytes": sizes["geometry"], "page_bytes": sizes["all"], "detail": detail})
    json.dump(runs, sys.stdout, ensure_ascii=False)
    print()


if __name__ == "__main__":
    main()
