#!/usr/bin/env python3
"""The office's pages in headless Chromium with a unit whose val, num and
mode are markup: every page shows them as text and no element is made of
them; then an admin on the access page gives a unit its key, adds a user
limited to one unit and ends another session. Prints what was seen as JSON;
the calling test checks it, and what the server then allows."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, BrowserError, log_in  # noqa: E402

# Elements the unit's texts would make if they were taken as markup.
INJECTED = """(() => ({
  meta: document.querySelectorAll('meta[http-equiv]').length,
  links: document.querySelectorAll('#kvinjected, #kvmode, a[href^="http://127.0.0.1:1"]').length,
}))()"""


def injected(b):
    return b.evaluate(INJECTED)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--unit", required=True, type=int, help="the unit whose texts are markup")
    ap.add_argument("--enrol-val", required=True)
    ap.add_argument("--enrol-num", required=True)
    ap.add_argument("--client", required=True, help="name of the user to add")
    ap.add_argument("--client-password", required=True)
    ap.add_argument("--client-unit", required=True, type=int)
    a = ap.parse_args()
    out = {}
    with Browser() as b:
        log_in(b, a.base, a.user, a.password, "/")
        b.wait_for("document.body.dataset.ready === '1' && !!document.getElementById('who')")
        out["open_units_warning"] = b.evaluate("document.getElementById('open-units') && document.getElementById('open-units').textContent")
        out["units_page"] = {"injected": injected(b),
                             "row": b.evaluate(f"document.querySelector('#units tr[data-unit=\"{a.unit}\"] td').textContent")}

        b.open(f"{a.base}/unit?id={a.unit}")
        b.wait_for("document.body.dataset.ready === '1'")
        out["unit_page"] = {"injected": injected(b), "title": b.evaluate("document.getElementById('title').textContent")}

        b.open(a.base + "/live")
        b.wait_for("Number(document.body.dataset.refreshes || 0) >= 2 && !!document.querySelector('.vehicle-label')")
        out["live"] = {"injected": injected(b),
                       "tooltip": b.evaluate("document.querySelector('.vehicle-label').textContent"),
                       "row": b.evaluate(f"document.querySelector('#positions tr[data-unit=\"{a.unit}\"]').textContent")}

        # The access page: the units' keys list shows the unit's texts too.
        b.open(a.base + "/admin")
        b.wait_for("document.body.dataset.ready === '1'")
        out["admin_page"] = {"injected": injected(b),
                             "key_row": b.evaluate(f"document.querySelector('#unit-keys tr[data-unit=\"{a.unit}\"] td').textContent")}
        out["sessions_before"] = b.evaluate("document.querySelectorAll('#sessions tbody tr').length")

        # A unit given its key.
        b.type_into("#enrol-val", a.enrol_val)
        b.type_into("#enrol-num", a.enrol_num)
        b.click_element("#enrol-submit")
        b.wait_for("!document.getElementById('new-key').hidden")
        out["new_key"] = b.evaluate("document.getElementById('new-key-value').textContent")
        out["new_key_unit"] = b.evaluate("document.getElementById('new-key-unit').textContent")

        # A user who sees one unit only.
        refreshes = b.evaluate("Number(document.body.dataset.refreshes)")
        b.type_into("#new-name", a.client)
        b.type_into("#new-password", a.client_password)
        b.evaluate("document.getElementById('new-role').value = 'viewer'")
        b.click_element(f"#new-{a.client_unit}")
        b.click_element("#add-user-submit")
        b.wait_for(f"Number(document.body.dataset.refreshes) > {refreshes} && "
                   f"!!document.querySelector('#users tr[data-name={json.dumps(a.client)}]')")
        out["client_row"] = b.evaluate(f"document.querySelector('#users tr[data-name={json.dumps(a.client)}]').textContent")
        out["message"] = b.evaluate("document.getElementById('message').textContent")

        # The admin's other session (not this browser's) ended.
        refreshes = b.evaluate("Number(document.body.dataset.refreshes)")
        b.click_element("#sessions tr[data-current='0'] button.end")
        b.wait_for(f"Number(document.body.dataset.refreshes) > {refreshes}")
        out["sessions_after"] = b.evaluate("document.querySelectorAll('#sessions tbody tr').length")
        out["current_left"] = b.evaluate("document.querySelectorAll(\"#sessions tr[data-current='1']\").length")
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrowserError as e:
        print(json.dumps({"browser_error": str(e)}))
        sys.exit(3)
