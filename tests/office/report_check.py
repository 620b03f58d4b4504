#!/usr/bin/env python3
"""The report page as a farm manager uses it, in headless Chromium at a
desktop's and at a phone's size: the period's fields with their areas and
totals, sorting by a column, one unit only, the download links; and a name
given to a unit on its page. Prints what the pages showed as JSON; the
calling test compares it with what the units computed."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, BrowserError, log_in  # noqa: E402

ROWS = """[...document.querySelectorAll('#report tbody tr')].map((tr) => ({
    field: Number(tr.dataset.field), unit: Number(tr.dataset.unit),
    worked_m2: Number(tr.children[5].dataset.m2), text: tr.children[5].textContent }))"""
TOTALS = """[...document.querySelectorAll('#report tfoot tr')].map((tr) => ({
    total: tr.dataset.total, fields: Number(tr.children[1].textContent), worked_m2: Number(tr.children[4].dataset.m2) }))"""
LAYOUT = """(() => ({ page_width: document.documentElement.scrollWidth, window_width: window.innerWidth,
    table_width: document.getElementById('report').getBoundingClientRect().width,
    scroller_width: document.querySelector('.scroll').getBoundingClientRect().width }))()"""


def report(b, base, target):
    b.open(base + target)
    b.wait_for("document.body.dataset.ready === '1' || !!document.getElementById('error')")
    error = b.evaluate("document.getElementById('error') && document.getElementById('error').textContent")
    if error:
        raise BrowserError(error)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--query", required=True, help="from=...&to=...")
    ap.add_argument("--unit", required=True, type=int, help="a unit to filter by and to name")
    ap.add_argument("--shots", help="folder for screenshots")
    a = ap.parse_args()
    out = {}
    target = "/report?" + a.query
    with Browser(1366, 768) as b:
        log_in(b, a.base, a.user, a.password, target)
        report(b, a.base, target)
        out["rows"] = b.evaluate(ROWS)
        out["totals"] = b.evaluate(TOTALS)
        out["links"] = b.evaluate("[...document.querySelectorAll('#downloads a')].map((l) => l.getAttribute('href'))")
        out["desktop"] = b.evaluate(LAYOUT)
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-report.png"))
        # A click on the worked area's header sorts by it, a second turns it round.
        b.click_element("#report th[data-key=worked]")
        out["sorted"] = b.evaluate(ROWS)
        b.click_element("#report th[data-key=worked]")
        out["sorted_down"] = b.evaluate(ROWS)
        # One unit only.
        b.evaluate("document.body.dataset.ready = ''")
        b.evaluate(f"(() => {{ const s = document.getElementById('unit'); s.value = '{a.unit}';"
                   " s.dispatchEvent(new Event('change')); })()")
        b.wait_for("document.body.dataset.ready === '1'")
        out["one_unit"] = b.evaluate(ROWS)
        out["one_unit_totals"] = b.evaluate(TOTALS)

        # The unit's page: the manager names it.
        b.open(a.base + f"/unit?id={a.unit}")
        b.wait_for("document.body.dataset.ready === '1'")
        b.type_into("#unitNameInput", "Опрыскиватель 2")
        b.click_element("#unitName button")
        out["unit_title"] = b.wait_for("document.getElementById('title').textContent.includes('Опрыскиватель 2')"
                                       " && document.getElementById('title').textContent")

    with Browser(390, 844) as b:
        # A phone's screen: a headless window is never narrower than 500 px.
        b.call("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True},
               session=True)
        log_in(b, a.base, a.user, a.password, target)
        report(b, a.base, target)
        out["phone"] = b.evaluate(LAYOUT)
        out["phone_start"] = b.evaluate("document.querySelector('#report tbody tr').children[3].textContent")
        out["phone_rows"] = len(b.evaluate(ROWS))
        out["phone_unit_names"] = b.evaluate("[...document.querySelectorAll('#report tbody tr td:first-child')].map((td) => td.textContent)")
        if a.shots:
            b.screenshot(os.path.join(a.shots, "office-report-phone.png"))
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrowserError as e:
        print(json.dumps({"browser_error": str(e)}, ensure_ascii=False))
        sys.exit(3)
