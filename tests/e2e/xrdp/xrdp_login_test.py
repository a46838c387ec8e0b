#!/usr/bin/env python3
"""A real session from a host row to xrdp, everything on loopback.

korvanctl builds the row's profile and starts the mstsc.exe stand-in exactly
as the connect command does; the stand-in unseals the password and runs
FreeRDP against Debian's xrdp, which this script starts with configuration
copies of its own. Checked in xrdp's logs: a wrong password is refused, the
right one logs in, and close-all ends FreeRDP so that xrdp sees the client go.
Rows whose password is an account's log in too: an account that stores it,
and one whose password command prints it (run once for the connection).
The server's certificate is trusted on first use: the first connection
records it in FreeRDP's known hosts (under the test's own configuration
folder), a new certificate on the restarted xrdp is refused with the
stand-in's message, and after korvanctl forget-cert it is accepted again.
The batch dialog's credential check, run on its own, answers "cannot verify"
for either password: xrdp checks passwords only at its login screen, which
the check cannot see.

Exit status: 0 passed, 1 failed, 77 skipped (the machine cannot run xrdp).
Every process the script starts is ended on the way out, failure included.
"""

import argparse
import ipaddress
import json
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
USER = "korvan-e2e"
# The comment field of the user this test makes: only such a user is reused
# or removed, never an account of the same name made by someone else.
USER_MARK = "Korvan3389 end-to-end test"
# There is no window manager: the session only has to stay up.
START_WM = "#!/bin/sh\nexec sleep 3600\n"
# Not ASCII on purpose: the password goes GBK -> UTF-16 -> sealed -> UTF-8 ->
# FreeRDP -> xrdp -> PAM, and every step must keep it.
PASSWORD = "Kv3389-密码"
WRONG_PASSWORD = "Kv3389-wrong"
SESMAN_PORT = 3350  # xrdp reads it from /etc/xrdp/sesman.ini only
# xrdp binds a listen address of 127.0.0.1 as ::1 where IPv6 is there, and
# sesman's ListenAddress is given as 127.0.0.1: either is its socket.
SESMAN_ADDRESSES = ("127.0.0.1", "::1")
WAIT = 60.0


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def skip(reason):
    log("SKIPPED: " + reason)
    sys.exit(SKIP)


# ---------------------------------------------------------------- processes

def proc_entries():
    """(pid, ppid, uid, exe name) of every process we can see."""
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            uid = os.stat(f"/proc/{pid}").st_uid
        except (OSError, ValueError):
            continue
        try:
            exe = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
        except OSError:
            exe = ""
        out.append((pid, ppid, uid, exe))
    return out


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def descendants(root):
    entries = proc_entries()
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid, _, _ in entries:
            if ppid == parent and pid not in found:
                found.append(pid)
                frontier.append(pid)
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def terminate(pids, grace=5.0):
    """SIGTERM, then SIGKILL for what is still there after `grace` seconds."""
    pids = [p for p in pids if alive(p)]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(alive(p) for p in pids):
        time.sleep(0.1)
    for pid in pids:
        if alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def wait_until(what, predicate, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"gave up after {timeout:.0f} s waiting for {what}")


class Processes:
    """What this run started, remembered on disk so that a run killed
    outright (a CTest timeout) is cleaned up by the next one."""

    def __init__(self, record):
        self.record = record
        self.started = []  # (pid, exe name)
        self.user_uid = None

    def clean_previous(self):
        try:
            with open(self.record) as f:
                old = json.load(f)
        except (OSError, ValueError):
            return
        stale = [pid for pid, exe in old.get("pids", [])
                 if alive(pid) and self._exe(pid) == exe]
        for pid in list(stale):
            stale += descendants(pid)
        terminate(stale)
        if old.get("uid") is not None:
            terminate([p for p, _, uid, _ in proc_entries() if uid == old["uid"]])

    def add(self, pid):
        self.started.append((pid, self._exe(pid)))
        self._save()

    def _exe(self, pid):
        try:
            return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
        except OSError:
            return ""

    def _save(self):
        with open(self.record, "w") as f:
            json.dump({"pids": self.started, "uid": self.user_uid}, f)

    def stop_all(self, tmp=None):
        # Children first are found through the parents, so collect the whole
        # tree before anything dies and gets reparented.
        pids = []
        if tmp:  # clients started by korvanctl that a failure left unrecorded
            for pid in our_clients(tmp):
                pids += descendants(pid) + [pid]
        for pid, _ in reversed(self.started):
            pids += descendants(pid) + [pid]
        if self.user_uid is not None:
            # The test user exists only for this test: whatever runs under it
            # is part of its xrdp session.
            pids += [p for p, _, uid, _ in proc_entries() if uid == self.user_uid]
        terminate(list(dict.fromkeys(pids)))
        try:
            os.unlink(self.record)
        except OSError:
            pass


# ------------------------------------------------------------------- set-up

def port_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((ADDRESS, port))
            return True
        except OSError:
            return False


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((ADDRESS, 0))
        return s.getsockname()[1]


# Every server the test starts listens here, and only here.
ADDRESS = "127.0.0.1"


def table_address(field):
    """The address of a local-address field of /proc/net/tcp or tcp6: hex
    digits of the address's 32-bit words, each in the machine's byte order.
    An IPv4 address mapped into IPv6 is given as the IPv4 one."""
    words = bytes.fromhex(field)
    raw = b"".join(words[i:i + 4][::-1] if sys.byteorder == "little" else words[i:i + 4]
                   for i in range(0, len(words), 4))
    address = ipaddress.ip_address(raw)
    if address.version == 6 and address.ipv4_mapped:
        address = address.ipv4_mapped
    return str(address)


def listening(port, address=ADDRESS):
    """Whether some socket listens on the port at the address (or at one of
    a tuple of addresses), read from the
    kernel's tables: a probing connection would make xrdp log a failed
    login. Other addresses are not looked at: a program listening on
    another loopback address (127.0.0.2:3389) neither passes for the
    test's xrdp nor keeps a port of the test's from counting as free."""
    addresses = (address,) if isinstance(address, str) else tuple(address)
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) <= 3 or fields[3] != "0A":
                continue
            host, _, hex_port = fields[1].rpartition(":")
            if int(hex_port, 16) == port and table_address(host) in addresses:
                return True
    return False


def check_machine():
    if os.geteuid() != 0:
        skip("needs root to create the test user and start xrdp")
    for tool in ("xrdp", "xrdp-sesman", "xfreerdp", "useradd", "userdel", "chpasswd", "Xvfb"):
        if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
            skip(f"{tool} is not installed")
    for path in ("/etc/xrdp/xrdp.ini", "/etc/xrdp/sesman.ini", "/usr/lib/xorg/Xorg",
                 "/usr/lib/xorg/modules/drivers/xrdpdev_drv.so"):
        if not os.path.exists(path):
            skip(f"{path} is missing (xrdp or xorgxrdp not installed)")


def our_user():
    """The test user's entry when this test made it (a run killed before its
    clean-up may have left it), else None."""
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        return None
    if entry.pw_gecos == USER_MARK:
        return entry
    # Earlier versions of this test made the user without the mark; their
    # session script tells them apart.
    try:
        with open(os.path.join(entry.pw_dir, "startwm.sh")) as f:
            ours = entry.pw_gecos == "" and f.read() == START_WM
    except OSError:
        ours = False
    return entry if ours else None


def make_user():
    try:
        pwd.getpwnam(USER)
        if our_user() is None:
            raise Failure(f"a user {USER} exists that this test did not make; it is left alone")
    except KeyError:
        subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", "--comment", USER_MARK,
                        USER], check=True)
    subprocess.run(["chpasswd"], input=f"{USER}:{PASSWORD}\n".encode(), check=True)
    entry = pwd.getpwnam(USER)
    startwm = os.path.join(entry.pw_dir, "startwm.sh")
    with open(startwm, "w") as f:
        f.write(START_WM)
    os.chmod(startwm, 0o755)
    os.chown(startwm, entry.pw_uid, entry.pw_gid)
    return entry.pw_uid


def remove_user():
    """Removes the test user and its home, whatever state the test ended in."""
    if our_user() is None:
        return
    result = subprocess.run(["userdel", "--remove", USER], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    # userdel says so when the user had no mail spool; the user is gone all
    # the same.
    if our_user() is not None:
        log(f"cannot remove the test user {USER}: {result.stderr.decode(errors='replace').strip()}")


def ini_set(text, section, key, value):
    """Sets key=value inside [section] of an xrdp ini text (added when absent)."""
    lines = text.splitlines()
    out, current, done = [], None, False
    for line in lines:
        header = re.match(r"\s*\[([^\]]+)\]", line)
        if header:
            if current == section and not done:
                out.append(f"{key}={value}")
                done = True
            current = header.group(1)
        elif current == section and re.match(rf"\s*{re.escape(key)}\s*=", line):
            if not done:
                out.append(f"{key}={value}")
                done = True
            continue
        out.append(line)
    if not done:
        if current != section:
            out.append(f"[{section}]")
        out.append(f"{key}={value}")
    return "\n".join(out) + "\n"


def make_certificate(work):
    """A new self-signed certificate for xrdp, over the previous one; its
    paths (certificate, key)."""
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.chmod(key, 0o600)
    return cert, key


def certificate_fingerprint(work):
    """The SHA-256 fingerprint of xrdp's certificate as FreeRDP records it:
    lower-case hex pairs joined by colons."""
    out = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in",
                          os.path.join(work, "cert.pem")],
                         check=True, capture_output=True, text=True).stdout
    return out.strip().split("=", 1)[1].lower()


def write_configs(work, port):
    with open("/etc/xrdp/xrdp.ini") as f:
        xrdp = f.read()
    xrdp = ini_set(xrdp, "Globals", "port", f"tcp://{ADDRESS}:{port}")
    xrdp = ini_set(xrdp, "Logging", "LogFile", os.path.join(work, "xrdp.log"))
    xrdp = ini_set(xrdp, "Logging", "EnableSyslog", "false")
    # A certificate of the test's own, so that the test can replace it.
    cert, key = make_certificate(work)
    xrdp = ini_set(xrdp, "Globals", "certificate", cert)
    xrdp = ini_set(xrdp, "Globals", "key_file", key)
    with open(os.path.join(work, "xrdp.ini"), "w") as f:
        f.write(xrdp)

    with open("/etc/xrdp/sesman.ini") as f:
        sesman = f.read()
    sesman = ini_set(sesman, "Globals", "ListenAddress", ADDRESS)
    sesman = ini_set(sesman, "Globals", "ListenPort", str(SESMAN_PORT))
    sesman = ini_set(sesman, "Globals", "EnableUserWindowManager", "true")
    sesman = ini_set(sesman, "Globals", "UserWindowManager", "startwm.sh")
    sesman = ini_set(sesman, "Security", "AllowRootLogin", "false")
    # Far from the displays of Xvfb and the other tests.
    sesman = ini_set(sesman, "Sessions", "X11DisplayOffset", "200")
    sesman = ini_set(sesman, "Logging", "LogFile", os.path.join(work, "sesman.log"))
    sesman = ini_set(sesman, "Logging", "EnableSyslog", "false")
    sesman = ini_set(sesman, "ChansrvLogging", "EnableSyslog", "false")
    with open(os.path.join(work, "sesman.ini"), "w") as f:
        f.write(sesman)


def display_works(display):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def ensure_display(processes, work, private=False):
    """The display of the environment when it works, or else (and always when
    `private`) an Xvfb of our own, which the caller ends with `processes`."""
    display = os.environ.get("DISPLAY", "")
    if not private and display and display_works(display):
        return display
    for n in [61] + list(range(140, 180)):
        if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"],
                                stdout=open(os.path.join(work, "xvfb.out"), "w"),
                                stderr=subprocess.STDOUT)
        processes.add(xvfb.pid)
        try:
            wait_until("Xvfb", lambda: display_works(f":{n}"), timeout=10)
            return f":{n}"
        except Failure:
            terminate([xvfb.pid])
    raise Failure("cannot start Xvfb")


# ------------------------------------------------------------------ the test

class Logs:
    """xrdp's and sesman's logs, read from a mark on so that each step only
    sees the lines it caused."""

    def __init__(self, paths):
        self.paths = paths
        self.marks = {p: 0 for p in paths}

    def mark(self):
        for p in self.paths:
            self.marks[p] = os.path.getsize(p) if os.path.exists(p) else 0

    def new_lines(self):
        lines = []
        for p in self.paths:
            if os.path.exists(p):
                with open(p, "rb") as f:
                    f.seek(self.marks[p])
                    lines += f.read().decode(errors="replace").splitlines()
        return lines

    def wait_for(self, what, pattern):
        regex = re.compile(pattern)

        def found():
            return [line for line in self.new_lines() if regex.search(line)]
        lines = wait_until(f"{what} in xrdp's logs", found)
        for line in lines:
            log("  matched: " + line)
        return lines


def korvanctl(ctx, *args, stdin_text=None):
    # Output goes to a file, not a pipe: the clients korvanctl starts keep
    # its standard output, and a pipe would stay open as long as they run.
    log_path = os.path.join(ctx.work, "client.log")
    given = {"stdin": subprocess.DEVNULL} if stdin_text is None else {
        "input": stdin_text.encode()}
    with open(log_path, "ab") as out:
        start = out.tell()
        result = subprocess.run([ctx.korvanctl, *args], env=ctx.env, **given,
                                stdout=out, stderr=subprocess.STDOUT, timeout=60)
    with open(log_path, "rb") as f:
        f.seek(start)
        output = f.read().decode(errors="replace")
    if result.returncode != 0:
        raise Failure(f"korvanctl {' '.join(args)} failed ({result.returncode}): {output}")
    return output


def our_clients(tmp):
    """Stand-ins started on a profile in this run's temporary directory. A
    child forked by one looks the same until it has become FreeRDP."""
    found = [(pid, ppid) for pid, ppid, _, exe in proc_entries()
             if exe == "mstsc.exe" and tmp in cmdline(pid)]
    pids = {pid for pid, _ in found}
    return [pid for pid, ppid in found if ppid not in pids]


def freerdp_of(client):
    return [pid for pid, ppid, _, exe in proc_entries() if ppid == client and exe == "xfreerdp"]


def connect(ctx, row):
    korvanctl(ctx, "connect", str(row), "--db", ctx.db)
    client = wait_until("the mstsc.exe stand-in", lambda: our_clients(ctx.tmp), timeout=10)
    if len(client) != 1:
        raise Failure(f"expected one client, found {client}")
    client = client[0]
    ctx.processes.add(client)
    freerdp = wait_until("FreeRDP under the stand-in",
                         lambda: freerdp_of(client) or (not alive(client) and ["gone"]),
                         timeout=10)
    if freerdp == ["gone"]:
        raise Failure("the stand-in ended before it started FreeRDP; see client.log")
    ctx.processes.add(freerdp[0])
    log(f"  stand-in {client}: {cmdline(client)}")
    log(f"  FreeRDP {freerdp[0]}: {cmdline(freerdp[0])}")
    if PASSWORD in cmdline(freerdp[0]) or WRONG_PASSWORD in cmdline(freerdp[0]):
        raise Failure("the password is on FreeRDP's command line")
    return client, freerdp[0]


def close_all(ctx, client, freerdp):
    korvanctl(ctx, "close-all")
    wait_until("the stand-in and FreeRDP to end",
               lambda: not alive(client) and not alive(freerdp), timeout=20)


def recorded_fingerprints(ctx):
    """The fingerprints FreeRDP's known hosts hold for the test's xrdp."""
    try:
        with open(ctx.known_hosts) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [fields[2] for fields in (line.split() for line in lines)
            if len(fields) >= 3 and fields[0] == "127.0.0.1" and fields[1] == str(ctx.port)]


def start_xrdp(ctx):
    xrdp = subprocess.Popen(["xrdp", "--nodaemon", "--config",
                             os.path.join(ctx.work, "xrdp.ini")],
                            stdout=open(os.path.join(ctx.work, "xrdp.out"), "a"),
                            stderr=subprocess.STDOUT, start_new_session=True)
    ctx.processes.add(xrdp.pid)
    wait_until(f"xrdp on port {ctx.port}", lambda: listening(ctx.port), 20)
    return xrdp


def restart_xrdp_with_new_certificate(ctx):
    terminate(descendants(ctx.xrdp.pid) + [ctx.xrdp.pid])
    ctx.xrdp.wait(timeout=10)
    wait_until(f"port {ctx.port} to be free", lambda: not listening(ctx.port), 20)
    make_certificate(ctx.work)
    ctx.xrdp = start_xrdp(ctx)


def refused_connect(ctx, row, command):
    """Connects a row whose server the stand-in must refuse; the output of
    korvanctl and the stand-in, once the stand-in has told `command` and
    ended."""
    log_path = os.path.join(ctx.work, "client.log")
    start = os.path.getsize(log_path)
    korvanctl(ctx, "connect", str(row), "--db", ctx.db)
    for client in our_clients(ctx.tmp):
        ctx.processes.add(client)

    def told():
        with open(log_path, "rb") as f:
            f.seek(start)
            output = f.read().decode(errors="replace")
        return output if command in output and not our_clients(ctx.tmp) else None
    return wait_until("the stand-in to refuse the server and end", told, timeout=30)


def credential_check(ctx, password):
    """What the batch dialog's "先验证" says about the password on the
    test's xrdp: its answer and reason, e.g. ("unverifiable", "no-pre-logon-check")."""
    line = f"127.0.0.1:{ctx.port}\t{USER}\t{password}\n"
    result = subprocess.run([ctx.credential_driver], input=line.encode(), env=ctx.env,
                            capture_output=True, timeout=150)
    answer = tuple(result.stdout.decode(errors="replace").split())
    if result.returncode != 0 or len(answer) != 2:
        raise Failure(f"the credential check gave no answer ({result.returncode}): "
                      f"{result.stderr.decode(errors='replace')}")
    return answer


def expected_rdp(work):
    """What the check should find xrdp to be, from the security it was configured with.

    xrdp speaks no CredSSP: asked for TLS and CredSSP, it picks TLS unless
    it was told to use standard RDP security only."""
    with open(os.path.join(work, "xrdp.ini")) as f:
        layer = re.search(r"^security_layer\s*=\s*(\S+)", f.read(), re.MULTILINE)
    return "rdp" if layer and layer.group(1).lower() == "rdp" else "tls"


def check_status(ctx):
    """korvanctl check sees xrdp as online, RDP with its configured security."""
    want = expected_rdp(ctx.work)
    for flags, rdp in (([], want), (["--port-only"], None)):
        result = subprocess.run([ctx.korvanctl, "check", "--json", "--db", ctx.db, *flags],
                                env=ctx.env, capture_output=True, text=True, timeout=WAIT)
        if result.returncode != 0:
            raise Failure(f"korvanctl check {flags} failed: {result.stderr}")
        hosts = json.loads(result.stdout)["hosts"]
        for h in hosts:
            if h["status"] != "在线" or h["rdp"] != rdp or not isinstance(h["connectMs"], int):
                raise Failure(f"korvanctl check {flags} saw {h}, not 在线 with rdp {rdp}")
        log(f"  check {' '.join(flags)}: {len(hosts)} rows 在线, rdp {rdp}")


def accounts_log_in(ctx, logs):
    """Rows whose password is an account's log in with it: one account that
    stores the password, one whose command prints it. The command account's
    row keeps a wrong password of its own, which must not be the one used."""
    script = os.path.join(ctx.work, "password-command")
    runs = script + ".runs"
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\necho run >>'{runs}'\nprintf '%s\\n' '{PASSWORD}'\n")
    os.chmod(script, 0o755)
    korvanctl(ctx, "account", "add", "stored", "--user", USER, "--password-stdin",
              "--db", ctx.db, stdin_text=PASSWORD + "\n")
    korvanctl(ctx, "account", "add", "vault", "--user", USER, "--command", json.dumps([script]),
              "--utf8", "--db", ctx.db)
    for row, account in ((3, "stored"), (4, "vault")):
        korvanctl(ctx, "add", "--note", f"xrdp {account}", "--address", f"127.0.0.1:{ctx.port}",
                  "--user", "nobody", "--password", WRONG_PASSWORD, "--db", ctx.db)
        korvanctl(ctx, "account", "assign", account, str(row), "--db", ctx.db)
    for row, account in ((3, "stored"), (4, "vault")):
        log(f"  row {row}, account {account}")
        logs.mark()
        client, freerdp = connect(ctx, row)
        logs.wait_for("the login", rf"login successful for user {re.escape(USER)}")
        close_all(ctx, client, freerdp)
    with open(runs) as f:
        if len(f.read().splitlines()) != 1:
            raise Failure("the password command did not run exactly once")


def run(ctx):
    logs = Logs([os.path.join(ctx.work, "xrdp.log"), os.path.join(ctx.work, "sesman.log")])
    log("[0] the status check knows xrdp's security")
    check_status(ctx)
    first_fingerprint = certificate_fingerprint(ctx.work)
    if recorded_fingerprints(ctx):
        raise Failure(f"{ctx.known_hosts} holds the test's xrdp before its first connection")

    log(f"[1] wrong password for {USER}")
    logs.mark()
    client, freerdp = connect(ctx, 2)
    logs.wait_for("the refused login", rf"login failed for user {re.escape(USER)}")
    recorded = recorded_fingerprints(ctx)
    log(f"  recorded: {recorded}")
    if recorded != [first_fingerprint]:
        raise Failure(f"the first connection recorded {recorded} in {ctx.known_hosts}, "
                      f"not xrdp's certificate {first_fingerprint}")
    # FreeRDP stays on xrdp's login screen; close-all ends it.
    if not alive(freerdp):
        raise Failure("FreeRDP ended on its own after the refused login")
    close_all(ctx, client, freerdp)

    log(f"[2] right password for {USER}")
    logs.mark()
    client, freerdp = connect(ctx, 1)
    logs.wait_for("the login", rf"login successful for user {re.escape(USER)}")
    logs.wait_for("the session's connection", r"connected ok")
    time.sleep(1)  # let the session settle, so the disconnect is a disconnect
    if not alive(freerdp):
        raise Failure("FreeRDP ended right after logging in")

    log("[3] close-all")
    logs.mark()
    close_all(ctx, client, freerdp)
    logs.wait_for("the client's disconnect",
                  r"(?i)disconnect|unexpected eof|connection (problem|closed|reset)")

    log("[3b] rows whose password is an account's: stored, and given by a command")
    accounts_log_in(ctx, logs)

    if ctx.credential_driver:
        # xrdp checks a password only at its own login screen, after the
        # connection; FreeRDP's authentication-only mode would call any
        # password good there. xrdp offers no network level
        # authentication, so the check says it cannot verify either.
        log("[3a] the credential check vouches for no password on xrdp")
        logs.mark()
        for password in (PASSWORD, WRONG_PASSWORD):
            answer = credential_check(ctx, password)
            log(f"  {'right' if password == PASSWORD else 'wrong'} password: {' '.join(answer)}")
            if answer != ("unverifiable", "no-pre-logon-check"):
                raise Failure("the credential check judged a password xrdp never checked")
        if any("login successful" in line for line in logs.new_lines()):
            raise Failure("the credential check opened a session")

    log("[4] a new certificate on xrdp is refused")
    restart_xrdp_with_new_certificate(ctx)
    new_fingerprint = certificate_fingerprint(ctx.work)
    if new_fingerprint == first_fingerprint:
        raise Failure("openssl made the same certificate twice")
    logs.mark()
    command = f"korvanctl forget-cert 127.0.0.1 {ctx.port}"
    output = refused_connect(ctx, 1, command)
    said = [line for line in output.splitlines() if line.startswith("mstsc.exe: ")]
    for line in said:
        log("  said: " + line)
    if len(said) != 2 or f"127.0.0.1:{ctx.port}" not in said[0] or "证书" not in said[0] \
            or not said[1].endswith(command):
        raise Failure(f"the stand-in did not explain the refusal:\n{output}")
    if any("login successful" in line for line in logs.new_lines()):
        raise Failure("the session was opened despite the new certificate")
    if recorded_fingerprints(ctx) != [first_fingerprint]:
        raise Failure(f"the refused certificate changed {ctx.known_hosts}")

    log("[5] forget-cert, then the new certificate is recorded and the login goes through")
    korvanctl(ctx, *command.split()[1:])
    if recorded_fingerprints(ctx):
        raise Failure(f"forget-cert left the entry in {ctx.known_hosts}")
    logs.mark()
    client, freerdp = connect(ctx, 1)
    logs.wait_for("the login", rf"login successful for user {re.escape(USER)}")
    if recorded_fingerprints(ctx) != [new_fingerprint]:
        raise Failure(f"the new certificate was not recorded: {recorded_fingerprints(ctx)}")
    close_all(ctx, client, freerdp)


class Context:
    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="directory of korvanctl and mstsc.exe")
    parser.add_argument("--work", required=True, help="scratch directory of this test")
    parser.add_argument("--credential-driver", default="",
                        help="the batch dialog's credential check as a program")
    opts = parser.parse_args()

    check_machine()
    # A SIGTERM (ctest, a user) still runs the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ctx = Context()
    ctx.work = os.path.abspath(opts.work)
    ctx.korvanctl = os.path.join(opts.bin, "korvanctl")
    ctx.credential_driver = opts.credential_driver
    for program in (ctx.korvanctl, os.path.join(opts.bin, "mstsc.exe")):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"FAILED: {program} is not built")
    os.makedirs(ctx.work, exist_ok=True)
    ctx.processes = Processes(os.path.join(ctx.work, "processes.json"))
    ctx.processes.clean_previous()
    for name in os.listdir(ctx.work):
        path = os.path.join(ctx.work, name)
        if name != "processes.json":
            shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)

    try:
        if not port_free(SESMAN_PORT) or listening(SESMAN_PORT, SESMAN_ADDRESSES):
            raise Failure(f"port {SESMAN_PORT}, where xrdp looks for its session manager, "
                          "is taken by another program")
        port = 3389 if port_free(3389) else free_port()
        ctx.processes.user_uid = make_user()
        if os.path.exists("/usr/share/xrdp/socksetup"):
            subprocess.run(["sh", "/usr/share/xrdp/socksetup"], check=True)
        write_configs(ctx.work, port)

        display = ensure_display(ctx.processes, ctx.work)
        sesman = subprocess.Popen(["xrdp-sesman", "--nodaemon", "--config",
                                   os.path.join(ctx.work, "sesman.ini")],
                                  stdout=open(os.path.join(ctx.work, "sesman.out"), "w"),
                                  stderr=subprocess.STDOUT, start_new_session=True)
        ctx.processes.add(sesman.pid)
        wait_until(f"xrdp-sesman on port {SESMAN_PORT}",
                   lambda: listening(SESMAN_PORT, SESMAN_ADDRESSES), 20)
        ctx.port = port
        ctx.xrdp = start_xrdp(ctx)
        log(f"xrdp on 127.0.0.1:{port}, session manager on {SESMAN_PORT}, client display {display}")

        ctx.tmp = os.path.join(ctx.work, "tmp")
        os.makedirs(ctx.tmp)
        ctx.db = os.path.join(ctx.work, "Remote.db")
        # Profiles go to the test's directory, and the protection key and
        # FreeRDP's known hosts to a home and configuration directory of its
        # own, used by korvanctl, the stand-in and FreeRDP alike.
        home = os.path.join(ctx.work, "home")
        os.makedirs(home)
        ctx.env = dict(os.environ, DISPLAY=display, TMPDIR=ctx.tmp, HOME=home,
                       XDG_CONFIG_HOME=os.path.join(ctx.work, "config"))
        ctx.known_hosts = os.path.join(ctx.work, "config", "freerdp", "known_hosts2")
        ctx.env.pop("KORVAN_FREERDP", None)
        for note, password in (("xrdp", PASSWORD), ("xrdp wrong", WRONG_PASSWORD)):
            korvanctl(ctx, "add", "--note", note, "--address", f"127.0.0.1:{port}",
                      "--user", USER, "--password", password, "--db", ctx.db)

        run(ctx)
        log("PASSED")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as e:
        log(f"FAILED: {e}")
        # Where each process still running is stuck, for a hang seen only in CI.
        for pid, exe in ctx.processes.started:
            if alive(pid):
                state = {}
                for item in ("wchan", "syscall"):
                    try:
                        with open(f"/proc/{pid}/{item}") as f:
                            state[item] = f.read().strip()
                    except OSError:
                        state[item] = "?"
                log(f"--- {exe} {pid} waits in {state['wchan']} (syscall {state['syscall']})")
        for name in ("xrdp.log", "sesman.log", "client.log"):
            path = os.path.join(ctx.work, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    tail = f.read().splitlines()[-25:]
                log(f"--- last lines of {name}:\n" + "\n".join(tail))
        return 1
    finally:
        ctx.processes.stop_all(getattr(ctx, "tmp", None))
        # The machine is left as it was found: no user with a known
        # password outlives the test.
        remove_user()


if __name__ == "__main__":
    sys.exit(main())
