#!/usr/bin/env python3
"""The live map in headless Chromium while the test moves the server's clock
and stops and starts the server: a unit reporting, then late, then silent;
the server gone (one notice, the ages counting on) and back (the notice
gone). Asks the calling test for each step as a line of JSON on standard
output ({"ask": ...}) and waits for its answer on standard input; prints
{"result": ...} at the end."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, BrowserError, log_in  # noqa: E402

ROW = """(() => {
  const tr = document.querySelector('#positions tbody tr');
  const notice = document.getElementById('offline');
  const marker = document.querySelector('.leaflet-marker-icon.vehicle');
  return tr && {
    state: tr.dataset.state, state_text: tr.querySelector('.state').textContent,
    age: tr.querySelector('.age').textContent, speed: tr.querySelector('.speed').textContent,
    quality: tr.querySelector('.quality').textContent, field: tr.querySelector('.field').textContent,
    marker_state: marker && marker.dataset.state,
    notices: [...document.querySelectorAll('.notice')].filter((n) => !n.hidden).map((n) => n.textContent),
    errors: document.querySelectorAll('.error').length,
    failed_to_fetch: document.body.textContent.includes('Failed to fetch'),
  };
})()"""


def ask(what):
    print(json.dumps({"ask": what}), flush=True)
    answer = sys.stdin.readline().strip()
    if answer != "done":
        raise BrowserError(f"the test did not do {what}: {answer}")


def age_seconds(text):
    return int(text.split()[0]) if text.endswith(" с") else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--shots")
    a = ap.parse_args()
    out = {}
    with Browser(1366, 768) as b:
        log_in(b, a.base, a.user, a.password, "/live")
        b.wait_for("document.body.dataset.ready === '1' && !!document.querySelector('#positions tbody tr')")
        b.wait_for("document.getElementById('map').dataset.fieldsToday === '1'")
        ask("report")  # a fresh report: the browser took its time to start
        b.wait_for("document.querySelector('#positions tbody tr').dataset.state === 'reporting'")
        out["reporting"] = b.evaluate(ROW)
        out["fields_today"] = b.evaluate("document.getElementById('map').dataset.fieldsToday")
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-live.png"))

        ask("late")  # the server's clock 11 s on
        b.wait_for("document.querySelector('#positions tbody tr').dataset.state === 'late'")
        out["late"] = b.evaluate(ROW)
        ask("silent")  # 6 min on
        b.wait_for("document.querySelector('#positions tbody tr').dataset.state === 'silent'")
        out["silent"] = b.evaluate(ROW)

        ask("report")  # the clock back, a new report
        b.wait_for("document.querySelector('#positions tbody tr').dataset.state === 'reporting'")
        ask("stop")
        b.wait_for("!document.getElementById('offline').hidden", timeout=30)
        first = b.evaluate(ROW)
        b.wait_for("(() => { const t = document.querySelector('#positions tbody tr .age').textContent;"
                   f" return t.endsWith(' с') && Number(t.split(' ')[0]) >= {age_seconds(first['age']) + 3}; }})()", timeout=30)
        # More than one refresh failed by now (one every 2 s): still one notice.
        out["offline_first"] = first
        out["offline_later"] = b.evaluate(ROW)
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-live-offline.png"))
        ask("start")
        b.wait_for("document.getElementById('offline').hidden", timeout=30)
        out["back"] = b.evaluate(ROW)
    print(json.dumps({"result": out}, ensure_ascii=False), flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrowserError as e:
        print(json.dumps({"browser_error": str(e)}), flush=True)
        sys.exit(3)
