#!/usr/bin/env python3
"""The order of writes and flushes of one export and upload, seen by strace.

Runs the calendar's key E path (export, then upload against a loopback
server) of test_calendar_export under strace and checks, from the system
calls of the test's own process, that every document and every _mail copy
of the export reached the card before the field was stamped as sent:

- it was written to "<file>.<pid>.tmp" and that file was flushed (fsync)
  before the rename that gives it its name;
- its folder was flushed after that rename;
- both before the last rename of _base/base.ini, the one that writes Sync.

    export_sync_order.py TEST_CALENDAR_EXPORT

Exits 77 (skipped) when strace is missing or may not trace here.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TEST = "UploadTest.KeyEPathSendsEveryFileThenItsRecord"
CALL = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    strace = shutil.which("strace")
    if not strace:
        print("skipped: strace is not installed")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, "trace")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([strace, "-f", "-qq", "-e", "trace=openat,fsync,fdatasync,close,rename,renameat,renameat2",
                              "-o", trace, sys.argv[1], "--gtest_filter=" + TEST],
                             env=env, capture_output=True, text=True)
        if run.returncode != 0 and ("Operation not permitted" in run.stderr or "ptrace" in run.stderr):
            print("skipped: strace may not trace here:", run.stderr.strip())
            return 77
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout:
            print(run.stdout[-3000:], run.stderr[-2000:])
            print("FAIL: the traced test did not pass")
            return 1
        with open(trace) as f:
            lines = f.read().splitlines()

    main_pid = lines[0].split()[0]
    temp_of = {}        # fd -> the file a temporary copy will become
    folder_of = {}      # fd -> a folder opened to be flushed
    data_synced = set() # files whose temporary copy was flushed
    renamed = {}        # export file -> its folder, renamed and its folder not yet flushed
    done = set()        # export files renamed and their folder flushed
    problems = []
    export_file = re.compile(r'/(_base/\d+/[^/]+\.kml|_mail/[^/]+)$')
    stamp_checked = None

    for line in lines:
        m = CALL.match(line)
        if not m or m.group(1) != main_pid:
            continue
        call, args, result = m.group(2), m.group(3), int(m.group(4))
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
        if call == "openat" and result >= 0 and strings:
            path = strings[0]
            temp_of.pop(result, None)
            folder_of.pop(result, None)
            t = re.match(r'^(.*)\.\d+\.tmp$', path)
            if t and "O_CREAT" in args:
                temp_of[result] = t.group(1)
            elif "O_DIRECTORY" in args:
                folder_of[result] = path.rstrip("/")
        elif call in ("fsync", "fdatasync") and result == 0:
            fd = int(args.split(",")[0])
            if fd in temp_of:
                data_synced.add(temp_of[fd])
            if fd in folder_of:
                for f, folder in list(renamed.items()):
                    if folder == folder_of[fd]:
                        done.add(f)
                        del renamed[f]
        elif call == "close":
            fd = int(args)
            temp_of.pop(fd, None)
            folder_of.pop(fd, None)
        elif call.startswith("rename") and result == 0 and len(strings) == 2:
            target = strings[1]
            if export_file.search(target):
                if target not in data_synced:
                    problems.append("renamed before its data was flushed: " + target)
                data_synced.discard(target)
                done.discard(target)
                renamed[target] = os.path.dirname(target)
            elif target.endswith("/_base/base.ini"):
                stamp_checked = (set(done), dict(renamed))

    if stamp_checked is None:
        problems.append("the registry was never written")
    else:
        flushed, pending = stamp_checked
        for f in pending:
            problems.append("the registry was stamped before the folder of this file was flushed: " + f)
        names = sorted(os.path.relpath(f, os.path.dirname(os.path.dirname(f))) for f in flushed)
        if len(flushed) < 7:  # lines.kml, two measurements, four copies in _mail
            problems.append("only these files reached the card before the stamp: " + ", ".join(names))
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("every file of the export was flushed, renamed and its folder flushed before Sync:")
        for f in sorted(stamp_checked[0]):
            print("  ", f)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
