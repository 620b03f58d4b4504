#!/usr/bin/env python3
# Checks an installation folder after a kill or a fault, against what the
# previous check saw (kept in a state file):
#   check_install.py INSTALL STATE kill|final|fault
# kill:  the registry keeps every key it had, the track keeps every complete
#        record in order, receiver times strictly increase (no duplicate),
#        at most the last line is torn, SIZE is the records or one less.
# final: as kill, and SIZE equals the records, no dead writer's copy left.
# fault: as kill, but SIZE may lag any number of records behind (the
#        registry's writes were refused while the track's went through);
#        it never counts more records than the file has.
import json, os, re, sys
install, state_path, mode = sys.argv[1], sys.argv[2], sys.argv[3]
final = mode == "final"
state = json.load(open(state_path)) if os.path.exists(state_path) else {"keys": {}, "records": []}
errors = []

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
current = fields.get("current", "0")
track = os.path.join(install, "_base", current, "GBASE.txt")
records, torn = [], 0
if os.path.exists(track):
    data = open(track, "rb").read()
    lines = data.split(b"\n")
    last_terminated = data.endswith(b"\n")
    if lines and lines[-1] == b"":
        lines = lines[:-1]
    for i, line in enumerate(lines):
        line = line.rstrip(b"\r")
        if i == 0:
            if not line.startswith(b"VERSION;"):
                errors.append("track header missing")
            continue
        complete = line.startswith(b"$GBASE;V4;") and line.endswith(b";*00") and line.count(b";") == 20
        if not complete:
            if i == len(lines) - 1 and not last_terminated:
                torn += 1
            else:
                errors.append("line %d is not a complete record: %r" % (i + 1, line[:80]))
            continue
        records.append(line.decode("ascii"))
prev = state["records"]
if records[:len(prev)] != prev:
    errors.append("complete records changed or lost (%d before, %d now)" % (len(prev), len(records)))
stamps = [tuple(r.split(";")[12:14]) for r in records]
def key(s):
    d, t = s
    return (d[4:6], d[2:4], d[0:2], t)
for a, b in zip(stamps, stamps[1:]):
    if key(b) <= key(a):
        errors.append("record time %s does not follow %s (duplicate or reordered)" % (b, a))
        break
size = reg.get(current, {}).get("size")
if size is not None:
    size = int(size)
    low = len(records) if final else 0 if mode == "fault" else len(records) - 1
    if not (low <= size <= len(records)):
        errors.append("SIZE %d with %d complete records" % (size, len(records)))
for name in os.listdir(os.path.join(install, "_base")) if os.path.isdir(os.path.join(install, "_base")) else []:
    m = re.match(r"base\.ini\.(\d+)\.tmp$", name)
    if m and final:
        errors.append("temporary copy %s left" % name)
state["keys"] = {s: sorted(set(state["keys"].get(s, [])) | set(k)) for s, k in reg.items()}
state["records"] = records
json.dump(state, open(state_path, "w"))
print("%d records, SIZE %s, %s torn" % (len(records), size, torn))
if errors:
    print("\n".join("FAIL: " + e for e in errors))
    sys.exit(1)
