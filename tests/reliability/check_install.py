#!/usr/bin/env python3
# Checks an installation folder after a kill or a fault, against what the
# previous check saw (kept in a state file):
#   check_install.py INSTALL STATE kill|final|fault [TRUTH]
# Every field's track is checked, not only the current one's.
# kill:  the registry keeps every key it had, the track keeps every complete
#        record in order, receiver times strictly increase (no duplicate),
#        at most the last line is torn, SIZE never counts more than the
#        records and at most two seconds' records (20 at the drives' 10 Hz)
#        fewer: it counts only records already synced to the disk (so it
#        must exist once a track holds more than that).
# final: as kill, and SIZE exists and equals the records, no dead writer's
#        copy left, and the records grew since the first check of the run.
# fault: as kill, but SIZE may lag any number of records behind (the
#        registry's writes were refused while the track's went through);
#        it never counts more records than the file has.
# TRUTH: the simulator's sentences (its --output of the same drive): every
#        record's date, time, latitude, longitude and speed must be those of
#        an RMC sentence the simulator sent.
import json, os, re, sys
install, state_path, mode = sys.argv[1], sys.argv[2], sys.argv[3]
truth_path = sys.argv[4] if len(sys.argv) > 4 else None
final = mode == "final"
state = json.load(open(state_path)) if os.path.exists(state_path) else {}
state.setdefault("keys", {})
state.setdefault("records", {})
state.setdefault("counts", [])
errors = []

def nmea_ok(line):
    if not line.startswith("$") or "*" not in line:
        return False
    body, _, sum_ = line[1:].partition("*")
    x = 0
    for c in body.encode("latin-1", "replace"):
        x ^= c
    return sum_[:2] == "%02X" % x

def read_truth(path):
    fixes = {}
    for raw in open(path, "rb").read().decode("latin-1").splitlines():
        i = raw.find("$")
        line = raw[i:].strip() if i >= 0 else ""
        if not nmea_ok(line):
            continue
        f = line.split("*")[0].split(",")
        if f[0][3:] == "RMC" and len(f) > 9:
            fixes[(f[9], f[1].replace(".", ","))] = (f[3], f[5], f[7])
    return fixes

truth = read_truth(truth_path) if truth_path else None
# Records written but not yet synced when a kill came: the registry's SIZE
# does not count them (about a second's worth, two at most, at 10 Hz).
SYNC_LAG = 20

def number(text):
    return float(text.replace(",", ".")) if text.strip() else 0.0

def same(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))

def ini(path):
    sections, cur = {}, None
    for raw in open(path, "rb").read().decode("cp1251", "replace").splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            cur = line[1:-1].strip().lower()
            if cur in sections:
                errors.append("section [%s] twice" % cur)
            sections.setdefault(cur, {})
        elif "=" in line and cur is not None:
            k, v = line.split("=", 1)
            sections[cur][k.strip().lower()] = v.strip()
    return sections

reg = ini(os.path.join(install, "_base", "base.ini")) if os.path.exists(os.path.join(install, "_base", "base.ini")) else {}
if state["keys"] and not reg:
    errors.append("registry gone")
for sec, keys in state["keys"].items():
    missing = set(keys) - set(reg.get(sec, {}))
    if missing:
        errors.append("registry [%s] lost %s" % (sec, sorted(missing)))
fields = reg.get("fields", {})
base = os.path.join(install, "_base")
numbers = sorted((n for n in os.listdir(base) if n.isdigit()), key=int) if os.path.isdir(base) else []
total = 0
report = []
for current in numbers:
    track = os.path.join(base, current, "GBASE.txt")
    if not os.path.exists(track):
        continue
    records, torn = [], 0
    data = open(track, "rb").read()
    lines = data.split(b"\n")
    last_terminated = data.endswith(b"\n")
    if lines and lines[-1] == b"":
        lines = lines[:-1]
    for i, line in enumerate(lines):
        line = line.rstrip(b"\r")
        if i == 0:
            if not line.startswith(b"VERSION;"):
                errors.append("field %s: track header missing" % current)
            continue
        complete = line.startswith(b"$GBASE;V4;") and line.endswith(b";*00") and line.count(b";") == 20
        if not complete:
            if i == len(lines) - 1 and not last_terminated:
                torn += 1
            else:
                errors.append("field %s: line %d is not a complete record: %r" % (current, i + 1, line[:80]))
            continue
        records.append(line.decode("ascii"))
    prev = state["records"].get(current, [])
    if records[:len(prev)] != prev:
        errors.append("field %s: complete records changed or lost (%d before, %d now)" % (current, len(prev), len(records)))
    stamps = [tuple(r.split(";")[12:14]) for r in records]
    def key(s):
        d, t = s
        return (d[4:6], d[2:4], d[0:2], t)
    for a, b in zip(stamps, stamps[1:]):
        if key(b) <= key(a):
            errors.append("field %s: record time %s does not follow %s (duplicate or reordered)" % (current, b, a))
            break
    if truth is not None:
        for r in records:
            f = r.split(";")
            sent = truth.get((f[12], f[13]))
            if sent is None:
                errors.append("field %s: record at %s %s was never sent" % (current, f[12], f[13]))
                break
            lat, lon, knots = sent
            # The track keeps the speed in km/h truncated to one decimal.
            kmh = number(knots) * 1.852
            if not (same(number(f[5]), number(lat)) and same(number(f[6]), number(lon))
                    and -1e-9 <= kmh - number(f[2]) < 0.1 + 1e-9):
                errors.append("field %s: record at %s %s holds %s %s %s, the receiver sent %s %s %s knots"
                              % (current, f[12], f[13], f[5], f[6], f[2], lat, lon, knots))
                break
    size = reg.get(current, {}).get("size")
    low = len(records) if final else 0 if mode == "fault" else len(records) - SYNC_LAG
    if size is None:
        if low > 0:
            errors.append("field %s: SIZE missing with %d complete records" % (current, len(records)))
    else:
        size = int(size)
        if not (low <= size <= len(records)):
            errors.append("field %s: SIZE %d with %d complete records" % (current, size, len(records)))
    state["records"][current] = records
    total += len(records)
    report.append("field %s: %d records, SIZE %s, %s torn" % (current, len(records), size, torn))
if final:
    # The drive went on through the run: a run that stored nothing, or
    # nothing after its first check, proves nothing.
    first = state["counts"][0] if state["counts"] else 0
    if total <= first:
        errors.append("records did not grow: %d at the first check, %d at the end" % (first, total))
    if not any(reg.get(n, {}).get("size") is not None for n in numbers):
        errors.append("no field has a SIZE at the end")
state["counts"].append(total)
for name in os.listdir(os.path.join(install, "_base")) if os.path.isdir(os.path.join(install, "_base")) else []:
    m = re.match(r"base\.ini\.(\d+)\.tmp$", name)
    if m and final:
        errors.append("temporary copy %s left" % name)
state["keys"] = {s: sorted(set(state["keys"].get(s, [])) | set(k)) for s, k in reg.items()}
json.dump(state, open(state_path, "w"))
print("; ".join(report) if report else "no track")
if errors:
    print("\n".join("FAIL: " + e for e in errors))
    sys.exit(1)
