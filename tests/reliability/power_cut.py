#!/usr/bin/env python3
"""Power cuts and a full disk against the real kvWork, recording from the
receiver simulator (10 fixes a second, 12 km/h).

  power_cut.py BIN cut        the power cut (loop device, or strace when the
                              machine allows no loop device)
  power_cut.py BIN order      the order of writes, syncs and renames (strace)
  power_cut.py BIN disk-full  a full-disk spell on a small tmpfs
  power_cut.py BIN sync-cost  processor time and card writes per hour of
                              kvWork recording (not a test; --seconds N)
  options: --keep (leave the work folder), --cuts 0.5,1.5,... (seconds after
  the first record), --kvwork PATH (another build of kvWork, to compare)

cut: the installation lies on an ext4 file system in an image file on a
loop device. While kvWork records, the image is copied at several moments:
each copy is what the card holds if the power goes then (kvWork is stopped
with SIGSTOP for the few milliseconds of the copy, so none of its calls is
half done; the kernel's own writeback goes on). Every copy is mounted (the
journal replayed, as at the next boot) and must hold
  - every record the track had two seconds before the cut, byte for byte,
    in order, and after the last whole record at most a torn line or zeros;
  - the field's folder, its track and the registry, once they existed two
    seconds before the cut;
  - a registry whose SIZE never counts more records than the copy holds.
kvWork is then killed and started again on the same file system (records of
the killed run must be synced at that start), cut twice more, and at the
end started on a copy (the journal replayed, as after the cut): it removes
the copies of the registry a cut left, cuts the torn tail away with a log
line in hex, and records on.

order: kvWork runs under strace; from the calls in order: no save of the
registry counts a record before the track's fdatasync took it, every record
is synced within 1.5 s, a new track file and every new folder are synced in
their parent before the registry counts a record, and every temporary copy
of the registry is renamed or removed.

disk-full: the installation is a 512 KB tmpfs, filled while kvWork records
and freed 4 s later: the line that ends the spell says how many fixes were
lost and over what time, and the fixes refused meanwhile added nothing to
the path (the record after the gap is one step further than the one before
it, not the distance driven during the spell). At the end SIZE equals the
records and no temporary copy is left.

Exit status 0: every check held; 77: the case cannot run on this machine
(said why); 1: a check failed.
"""
import os, re, shutil, signal, subprocess, sys, tempfile, threading, time

SKIP = 77
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD = re.compile(rb"\$GBASE;V4;(?:[^;\r\n]*;){18}\*00\r\n")
FAILS = []


def fail(msg):
    FAILS.append(msg)
    print("  FAIL: " + msg, flush=True)


def note(msg):
    print("  " + msg, flush=True)


def run(*cmd, check=True, **kw):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def whole_records(data):
    """The whole records from the start of the track, and where they end."""
    nl = data.find(b"\n")
    if nl < 0:
        return [], 0
    pos = nl + 1
    out = []
    while True:
        m = RECORD.match(data, pos)
        if not m:
            return out, pos
        out.append(m.group(0))
        pos = m.end()


def count_records(path):
    try:
        with open(path, "rb") as f:
            return len(whole_records(f.read())[0])
    except OSError:
        return 0


def ini(path):
    sections, cur = {}, None
    with open(path, "rb") as f:
        text = f.read().decode("cp1251", "replace")
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            cur = line[1:-1].strip().lower()
            sections.setdefault(cur, {})
        elif "=" in line and cur is not None:
            k, v = line.split("=", 1)
            sections[cur][k.strip().lower()] = v.strip()
    return sections


class Rig:
    """The simulator on a pseudo-terminal and kvWork in an installation folder."""

    def __init__(self, bin_dir, work, exe=None):
        self.bin = bin_dir
        self.exe = exe or os.path.join(bin_dir, "kvWork")
        self.work = work
        self.tty = os.path.join(work, "gnss-tty")
        self.sim = None
        self.kv = None

    def settings(self, install):
        with open(os.path.join(install, "Settings.ini"), "wb") as f:
            f.write(("[CommPort]\r\nPort=%s\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\nMapSize=0\r\n" % self.tty).encode())
            f.flush()
            os.fsync(f.fileno())

    def start_sim(self):
        log = open(os.path.join(self.work, "gnss-sim.log"), "ab")
        self.sim = subprocess.Popen([os.path.join(self.bin, "gnss-sim"), "--pty", self.tty, "--baud", "115200", "--rate", "10",
                                     "--scenario", "straight", "--speed", "12", "--start-time", "2026-12-11T09:05:07Z"],
                                    stdout=log, stderr=log)
        for _ in range(100):
            if os.path.exists(self.tty):
                return
            time.sleep(0.05)
        raise RuntimeError("gnss-sim did not start")

    def start_kv(self, install, prefix=(), exe=None):
        log = open(os.path.join(self.work, "kvWork.out"), "ab")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.kv = subprocess.Popen(list(prefix) + [exe or self.exe], cwd=install, env=env,
                                   stdout=log, stderr=log)
        return self.kv

    def stop_kv(self, sig=signal.SIGTERM):
        if not self.kv:
            return True
        # Under strace the signal goes to kvWork itself; strace ends with it.
        target = self.kv.pid
        try:
            with open("/proc/%d/task/%d/children" % (target, target)) as f:
                children = f.read().split()
            if children and os.path.basename(self.kv.args[0]) == "strace":
                target = int(children[0])
        except OSError:
            pass
        os.kill(target, sig)
        try:
            self.kv.wait(20)
            ok = True
        except subprocess.TimeoutExpired:
            self.kv.kill()
            self.kv.wait()
            ok = False
        self.kv = None
        return ok

    def close(self):
        if self.kv:
            self.kv.kill()
            self.kv.wait()
            self.kv = None
        if self.sim:
            self.sim.terminate()
            self.sim.wait()
            self.sim = None


def wait_records(track, n, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if count_records(track) >= n:
            return True
        time.sleep(0.05)
    return False


def stopped(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except OSError:
        return True


class Loop:
    """An image file on a loop device, mounted; only what this test attached."""

    def __init__(self, image, mount, size_mb=None, fresh=False):
        self.image, self.mount, self.dev = image, mount, None
        if fresh:
            with open(image, "wb") as f:
                f.truncate(size_mb << 20)
            run("mkfs.ext4", "-q", "-F", image)
        self.dev = run("losetup", "-f", "--show", image).stdout.strip()
        os.makedirs(mount, exist_ok=True)
        try:
            run("mount", "-t", "ext4", self.dev, mount)
        except subprocess.CalledProcessError:
            run("losetup", "-d", self.dev, check=False)
            self.dev = None
            raise

    def close(self):
        if self.dev:
            run("umount", self.mount, check=False)
            run("losetup", "-d", self.dev, check=False)
            self.dev = None


def loop_possible(work):
    """None when loop devices and ext4 mounts work here, else why not."""
    for tool in ("losetup", "mkfs.ext4", "mount", "umount"):
        if not shutil.which(tool):
            return "%s is not installed" % tool
    if os.geteuid() != 0:
        return "not root"
    r = run("losetup", "-f", check=False)
    if r.returncode != 0:
        return "losetup -f: " + r.stdout.strip()
    try:
        probe = Loop(os.path.join(work, "probe.img"), os.path.join(work, "probe"), 8, fresh=True)
    except (subprocess.CalledProcessError, OSError) as e:
        return "no ext4 on a loop device: %s" % (getattr(e, "stdout", "") or e)
    probe.close()
    os.unlink(os.path.join(work, "probe.img"))
    return None


class Sampler(threading.Thread):
    """The live track's record count, every 50 ms, with the time."""

    def __init__(self, track):
        super().__init__(daemon=True)
        self.track, self.samples, self.stop = track, [], threading.Event()
        self.paused = threading.Lock()

    def run(self):
        while not self.stop.is_set():
            with self.paused:
                n = count_records(self.track)
                # Taken after the count: every record counted was written by then.
                self.samples.append((time.monotonic(), n))
            time.sleep(0.05)

    def before(self, t):
        """Records the track surely had at time t (the last sample not after it)."""
        n = 0
        for at, c in self.samples:
            if at <= t:
                n = c
        return n



def cut_case(args, work):
    why = loop_possible(work)
    if why:
        print("power-cut test: cannot use a loop device here (%s); checking the order of writes and syncs with strace instead" % why,
              flush=True)
        return order_case(args, work)
    print("power-cut test: ext4 in an image on a loop device, copied while kvWork records", flush=True)
    rig = Rig(args.bin, work, args.kvwork)
    live = None
    copies = []
    try:
        live = Loop(os.path.join(work, "card.img"), os.path.join(work, "card"), 32, fresh=True)
        install = live.mount
        track = os.path.join(install, "_base", "0", "GBASE.txt")
        rig.settings(install)
        rig.start_sim()
        pid = rig.start_kv(install).pid
        if not wait_records(track, 1, 40):
            fail("kvWork recorded nothing")
            return
        sampler = Sampler(track)
        sampler.start()
        t0 = time.monotonic()

        def cut(label):
            with sampler.paused:
                os.kill(rig.kv.pid, signal.SIGSTOP)
                while not stopped(rig.kv.pid):
                    time.sleep(0.001)
                at = time.monotonic()
                live_records = count_records(track)
                sampler.samples.append((at, live_records))
                image = os.path.join(work, "cut-%d.img" % len(copies))
                shutil.copyfile(live.image, image)
                os.kill(rig.kv.pid, signal.SIGCONT)
            copies.append({"label": label, "image": image, "at": at, "live": live_records,
                           "due": sampler.before(at - 2.0)})

        for s in args.cuts:
            while time.monotonic() < t0 + s:
                time.sleep(0.01)
            cut("%.1f s after the first record" % s)

        # Killed, and started again on the same card: the killed run's last
        # records are in memory only until the new start syncs them.
        rig.stop_kv(signal.SIGKILL)
        before = count_records(track)
        pid = rig.start_kv(install).pid
        if not wait_records(track, before + 1, 40):
            fail("kvWork recorded nothing after its restart")
            return
        t1 = time.monotonic()
        for s in (1.0, 3.0):
            while time.monotonic() < t1 + s:
                time.sleep(0.01)
            cut("%.1f s after a restart that followed a kill" % s)
        if not rig.stop_kv():
            fail("kvWork did not stop on its exit command")
        sampler.stop.set()
        sampler.join()
        with open(track, "rb") as f:
            final = whole_records(f.read())[0]
        note("%d records written in all, %d cuts" % (len(final), len(copies)))

        restart_on = None
        for c in copies:
            check_copy(c, final, work)
            if c.get("tail") or c.get("temps"):
                restart_on = c
        restart_on = restart_on or copies[-1]
        restart_after_cut(rig, restart_on, final, work)
    finally:
        rig.close()
        if live:
            live.close()
        for c in copies:
            if os.path.exists(c["image"]) and not args.keep:
                os.unlink(c["image"])
    lost = [c["lost"] for c in copies if "lost" in c]
    if lost:
        print("power-cut test: records lost per cut: %s (10 records a second; %d cuts)" %
              (", ".join(str(n) for n in lost), len(lost)), flush=True)


def check_copy(c, final, work):
    mount = os.path.join(work, "copy")
    try:
        card = Loop(c["image"], mount)
    except subprocess.CalledProcessError as e:
        fail("%s: the copy does not mount: %s" % (c["label"], e.stdout.strip()))
        return
    try:
        base = os.path.join(mount, "_base")
        track = os.path.join(base, "0", "GBASE.txt")
        data = open(track, "rb").read() if os.path.exists(track) else None
        reg = ini(os.path.join(base, "base.ini")) if os.path.exists(os.path.join(base, "base.ini")) else None
        c["temps"] = sorted(n for n in (os.listdir(base) if os.path.isdir(base) else []) if n.endswith(".tmp"))
    finally:
        card.close()
    label = c["label"]
    if data is None:
        records, end, tail = [], 0, b""
        if c["due"] > 0:
            fail("%s: the track is gone, it had %d records two seconds before" % (label, c["due"]))
    else:
        records, end = whole_records(data)
        tail = data[end:]
    c["records"] = len(records)
    c["tail"] = tail
    c["lost"] = c["live"] - len(records)
    if records != final[:len(records)]:
        fail("%s: the card's records are not the first %d records written" % (label, len(records)))
    if len(records) < c["due"]:
        fail("%s: %d records on the card, but %d were written more than two seconds before the cut" % (label, len(records), c["due"]))
    if b"\n" in tail:
        fail("%s: after the last whole record comes more than one torn line: %r" % (label, tail[:120]))
    if c["due"] > 0 and reg is None:
        fail("%s: the registry is gone" % label)
    size = None
    if reg is not None:
        if "count" not in reg.get("fields", {}):
            fail("%s: the registry has no [Fields] Count" % label)
        size = reg.get("0", {}).get("size")
        if size is not None and int(size) > len(records):
            fail("%s: SIZE %s counts more than the %d records on the card" % (label, size, len(records)))
    zeros = tail.count(b"\0")
    note("cut %s: %d records written, %d on the card (lost %d, %d were due), SIZE %s, tail %d bytes%s%s" % (
        label, c["live"], len(records), c["lost"], c["due"], size, len(tail),
        " (%d zero)" % zeros if zeros else "", ", temporary copies %s" % c["temps"] if c["temps"] else ""))


def restart_after_cut(rig, c, final, work):
    """kvWork started on a card as the cut left it."""
    mount = os.path.join(work, "restart")
    card = Loop(c["image"], mount)
    try:
        track = os.path.join(mount, "_base", "0", "GBASE.txt")
        rig.start_kv(mount)
        if not wait_records(track, c["records"] + 20, 40):
            fail("after the cut at %s kvWork did not record on" % c["label"])
        if not rig.stop_kv():
            fail("kvWork did not stop on its exit command")
        data = open(track, "rb").read()
        records, end = whole_records(data)
        if data[end:]:
            fail("after the restart the track still ends in %r" % data[end:][:80])
        if records[:c["records"]] != final[:c["records"]]:
            fail("after the restart the card's first %d records changed" % c["records"])
        reg = ini(os.path.join(mount, "_base", "base.ini"))
        if int(reg.get("0", {}).get("size", -1)) != len(records):
            fail("after the restart SIZE is %s with %d records" % (reg.get("0", {}).get("size"), len(records)))
        temps = [n for n in os.listdir(os.path.join(mount, "_base")) if n.endswith(".tmp")]
        if temps:
            fail("temporary copies left after the restart: %s" % temps)
        log = open(os.path.join(mount, "logFile.txt"), "rb").read().decode("cp1251", "replace")
        cut_lines = [l for l in log.splitlines() if "Удалена оборванная последняя запись трека" in l]
        if c["tail"]:
            want = " ".join("%02X" % b for b in c["tail"][:64])
            if not cut_lines or want not in cut_lines[-1]:
                fail("the log does not show the cut tail in hex (%s): %s" % (want[:60], cut_lines))
            elif cut_lines[-1].count('"') != 2:
                fail("the log line's quotes are broken: %s" % cut_lines[-1])
            else:
                note("restart on the card of the cut at %s: %s" % (c["label"], cut_lines[-1][:160]))
        note("restart on that card: %d records kept, %d after the restart, SIZE %d, temporary copies %s removed" %
             (c["records"], len(records), len(records), c["temps"] or "(none)"))
    finally:
        card.close()


# ------------------------------------------------------------------ strace

CALL = re.compile(r'^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')


def unescape(s):
    return s.encode("latin-1").decode("unicode_escape").encode("latin-1")


def fd_path(arg):
    m = re.match(r"-?\d+<(.*)>$", arg.strip())
    return m.group(1) if m else None


def order_case(args, work):
    if not shutil.which("strace"):
        print("power-cut test: neither a loop device nor strace here: nothing can be checked", flush=True)
        return SKIP
    probe = run("strace", "-f", "-qq", "-e", "trace=none", "true", check=False)
    if probe.returncode != 0:
        print("power-cut test: strace cannot trace here (%s)" % probe.stdout.strip(), flush=True)
        return SKIP
    install = os.path.join(work, "install")
    os.makedirs(install)
    install = os.path.realpath(install)
    rig = Rig(args.bin, work, args.kvwork)
    trace = os.path.join(work, "trace.txt")
    try:
        rig.settings(install)
        rig.start_sim()
        rig.start_kv(install, prefix=("strace", "-f", "-y", "-ttt", "-qq", "-s", "65536", "-o", trace, "-e",
                                      "trace=openat,mkdir,mkdirat,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat"))
        track = os.path.join(install, "_base", "0", "GBASE.txt")
        if not wait_records(track, 100, 60):
            fail("kvWork under strace recorded fewer than 100 records")
        if not rig.stop_kv():
            fail("kvWork did not stop on its exit command")
    finally:
        rig.close()
    base = os.path.join(install, "_base")
    field = os.path.join(base, "0")
    registry = os.path.join(base, "base.ini")
    written, synced = 0, 0
    pending = []          # write times of records not synced yet
    delays = []
    folder_syncs = []     # (time, folder)
    made = []             # (time, folder made)
    created_track = None  # time the track file was created
    temp_content = {}
    temps_made, temps_gone = set(), set()
    saves = 0
    track_syncs = 0
    for line in open(trace, encoding="latin-1"):
        m = CALL.match(line)
        if not m:
            continue
        _, t, call, a, ret = m.groups()
        t = float(t)
        if int(ret) < 0:
            continue
        if call == "write":
            fd, _, rest = a.partition(", ")
            path = fd_path(fd)
            s = rest[rest.find('"') + 1:rest.rfind('"')]
            if path == track:
                n = s.count("*00\\r\\n")
                written += n
                pending += [t] * n
            elif path and re.match(re.escape(registry) + r"\.\d+\.tmp$", path):
                temp_content[path] = temp_content.get(path, b"") + unescape(s)
        elif call in ("fdatasync", "fsync"):
            path = fd_path(a)
            if path == track:
                track_syncs += 1
                synced = written
                delays += [t - w for w in pending]
                pending = []
            elif path and os.path.isdir(path):
                folder_syncs.append((t, path))
        elif call == "openat" and "O_CREAT" in a:
            p = re.search(r'"([^"]*)"', a).group(1)
            full = os.path.normpath(os.path.join(install, p))
            if full == track and "O_EXCL" in a:
                created_track = t
            if re.match(re.escape(registry) + r"\.\d+\.tmp$", full):
                temps_made.add(full)
                temp_content[full] = b""
        elif call in ("mkdir", "mkdirat"):
            p = os.path.normpath(os.path.join(install, re.search(r'"([^"]*)"', a).group(1)))
            if p.startswith(install + "/"):
                made.append((t, p))
        elif call in ("rename", "renameat", "renameat2"):
            names = re.findall(r'"([^"]*)"', a)
            if len(names) == 2 and os.path.normpath(names[1]) == registry:
                src = os.path.normpath(names[0])
                temps_gone.add(src)
                content = temp_content.get(src, b"").decode("cp1251", "replace")
                sec = re.search(r"\[0\]\r\n(.*?)(?:\r\n\[|$)", content, re.S)
                size = re.search(r"^SIZE=(\d+)", sec.group(1), re.M) if sec else None
                saves += 1
                if size:
                    if int(size.group(1)) > synced:
                        fail("a save of the registry counts %s records when only %d were synced (at %.3f)" % (size.group(1), synced, t))
                    if int(size.group(1)) > 0:
                        if created_track is None or not any(f == field and ft >= created_track and ft <= t for ft, f in folder_syncs):
                            fail("the registry counted records before the new track's name was synced in its folder")
                            created_track = -1e18  # once
        elif call in ("unlink", "unlinkat"):
            names = re.findall(r'"([^"]*)"', a)
            folder = fd_path(a.split(",")[0]) if call == "unlinkat" else None
            if names:
                temps_gone.add(os.path.normpath(os.path.join(folder or install, names[-1])))
    for t, folder in made:
        parent = os.path.dirname(folder)
        if not any(f == parent and ft >= t for ft, f in folder_syncs):
            fail("%s was made but %s never synced after it" % (folder, parent))
    if not any(f == base for _, f in folder_syncs):
        fail("the registry's folder was never synced after a rename")
    if pending:
        fail("%d records never synced before the exit" % len(pending))
    late = [d for d in delays if d > 1.5]
    if late:
        fail("%d records waited more than 1.5 s for their sync (longest %.2f s)" % (len(late), max(late)))
    left = temps_made - temps_gone
    if left:
        fail("temporary copies neither renamed nor removed: %s" % sorted(left))
    if written < 100:
        fail("only %d records seen in the trace" % written)
    print("power-cut test (strace): %d records, %d syncs of the track (%.1f records each), longest wait for a sync %.2f s; "
          "%d saves of the registry; %d folder syncs" % (
              written, track_syncs, written / max(track_syncs, 1), max(delays) if delays else 0, saves, len(folder_syncs)),
          flush=True)


# ------------------------------------------------------------------ full disk

def disk_full_case(args, work):
    if os.geteuid() != 0:
        print("full-disk test: cannot mount a tmpfs here (not root)", flush=True)
        return SKIP
    install = os.path.join(work, "full")
    os.makedirs(install)
    r = run("mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", install, check=False)
    if r.returncode != 0:
        print("full-disk test: cannot mount a tmpfs here (%s)" % r.stdout.strip(), flush=True)
        return SKIP
    rig = Rig(args.bin, work, args.kvwork)
    try:
        track = os.path.join(install, "_base", "0", "GBASE.txt")
        rig.settings(install)
        rig.start_sim()
        rig.start_kv(install)
        if not wait_records(track, 30, 40):
            fail("no recording before the disk filled")
            return
        filler = os.path.join(install, "filler")
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=4k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        full_at = count_records(track)
        note("disk full at %d records (%s KB free)" % (full_at, os.statvfs(install).f_bavail * os.statvfs(install).f_frsize // 1024))
        time.sleep(4)
        if rig.kv.poll() is not None:
            fail("kvWork ended on a full disk")
            return
        during = count_records(track)
        os.unlink(filler)
        if not wait_records(track, during + 30, 30):
            fail("recording did not go on after space came back")
        if not rig.stop_kv():
            fail("kvWork did not stop on its exit command")
        data = open(track, "rb").read()
        records, end = whole_records(data)
        if data[end:]:
            fail("the track ends in a torn line: %r" % data[end:][:80])
        reg = ini(os.path.join(install, "_base", "base.ini"))
        if int(reg.get("0", {}).get("size", -1)) != len(records):
            fail("SIZE %s with %d records" % (reg.get("0", {}).get("size"), len(records)))
        temps = [n for n in os.listdir(os.path.join(install, "_base")) if n.endswith(".tmp")]
        if temps:
            fail("temporary copies left: %s" % temps)

        # The gap: the two records around the spell, by receiver time.
        def stamp(rec):
            f = rec.decode().split(";")
            hh, mm, ss = int(f[13][0:2]), int(f[13][2:4]), float(f[13][4:].replace(",", "."))
            return hh * 3600 + mm * 60 + ss, float(f[3].replace(",", "."))
        points = [stamp(r) for r in records]
        gaps = [(b[0] - a[0], a, b) for a, b in zip(points, points[1:])]
        gap, before, after = max(gaps)
        missing = round(gap * 10) - 1
        log = open(os.path.join(install, "logFile.txt"), "rb").read().decode("cp1251", "replace")
        ends = re.findall(r"Запись на диск восстановлена; потеряно точек трека: (\d+) за (\d+(?:,\d+)?) с", log)
        if not ends:
            fail("no line ends the spell with its lost fixes: %s" % [l for l in log.splitlines() if "Запись" in l])
        else:
            lost, secs = int(ends[-1][0]), float(ends[-1][1].replace(",", "."))
            note("log: %d fixes lost over %.1f s; the track has a gap of %.1f s (%d fixes missing)" % (lost, secs, gap, missing))
            if abs(lost - missing) > 2:
                fail("the log says %d fixes were lost, the track misses %d" % (lost, missing))
            if not (gap - 1.5 <= secs <= gap + 1.5):
                fail("the spell lasted %.1f s by the log, the gap is %.1f s" % (secs, gap))
        step = after[1] - before[1]
        note("C_PATH %.1f m before the gap, %.1f m after it (%.1f m driven meanwhile)" % (before[1], after[1], gap * 12 / 3.6))
        if gap < 2:
            fail("no spell of refused records in the track (largest gap %.1f s)" % gap)
        if step > 1.0:
            fail("the refused fixes added %.1f m to the path" % step)
        put = int(reg.get("0", {}).get("put", -1))
        if abs(put - int(points[-1][1])) > 1:
            fail("Put %d, the last record's path %.1f" % (put, points[-1][1]))
    finally:
        rig.close()
        run("umount", install, check=False)


# ------------------------------------------------------------------ cost

def sync_cost_case(args, work):
    """kvWork (or --kvwork, for instance a build without the track's syncs)
    recording for --seconds on a fresh ext4 card: its processor time and what
    the card was asked to write, per hour."""
    why = loop_possible(work)
    if why:
        print("sync cost: cannot use a loop device here (%s)" % why, flush=True)
        return SKIP
    rig = Rig(args.bin, work, args.kvwork)
    card = None
    try:
        card = Loop(os.path.join(work, "card.img"), os.path.join(work, "card"), 32, fresh=True)
        install = card.mount
        track = os.path.join(install, "_base", "0", "GBASE.txt")
        rig.settings(install)
        rig.start_sim()
        kv = rig.start_kv(install)
        if not wait_records(track, 20, 40):
            fail("kvWork recorded nothing")
            return
        stat = "/sys/block/%s/stat" % os.path.basename(card.dev)
        tick = os.sysconf("SC_CLK_TCK")

        def sample():
            with open(stat) as f:
                io = [int(x) for x in f.read().split()]
            with open("/proc/%d/stat" % kv.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return time.monotonic(), io[4], io[6], (int(fields[11]) + int(fields[12])) / tick, count_records(track)
        t0, w0, s0, c0, r0 = sample()
        time.sleep(args.seconds)
        t1, w1, s1, c1, r1 = sample()
        if not rig.stop_kv():
            fail("kvWork did not stop on its exit command")
        hours = (t1 - t0) / 3600
        print("sync cost (%s): %d records in %.0f s (%.1f a second); processor %.2f s = %.2f %% of a core; "
              "card writes %d requests, %d KB = %.0f requests and %.1f MB per hour" % (
                  args.kvwork or os.path.join(args.bin, "kvWork"), r1 - r0, t1 - t0, (r1 - r0) / (t1 - t0), c1 - c0,
                  100 * (c1 - c0) / (t1 - t0), w1 - w0, (s1 - s0) // 2, (w1 - w0) / hours, (s1 - s0) / 2048 / hours), flush=True)
    finally:
        rig.close()
        if card:
            card.close()


def main():
    import argparse
    p = argparse.ArgumentParser()
    p.add_argument("bin")
    p.add_argument("case", choices=("cut", "order", "disk-full", "sync-cost"))
    p.add_argument("--keep", action="store_true")
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--kvwork", help="this kvWork instead of BIN's (another build, to compare)")
    p.add_argument("--cuts", default="0.5,1.5,3,4.5,7,10,14,19")
    args = p.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.cuts = [float(x) for x in args.cuts.split(",")]
    for exe in ("kvWork", "gnss-sim"):
        if not os.access(os.path.join(args.bin, exe), os.X_OK):
            print("%s is missing in %s" % (exe, args.bin))
            return 2
    work = tempfile.mkdtemp(prefix="kv-power-cut.")
    try:
        status = {"cut": cut_case, "order": order_case, "disk-full": disk_full_case,
                  "sync-cost": sync_cost_case}[args.case](args, work)
    finally:
        if args.keep:
            print("work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if status == SKIP and not FAILS:
        return SKIP
    print("%s: %s" % (args.case, "%d failed checks" % len(FAILS) if FAILS else "every check held"), flush=True)
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
