#!/usr/bin/env python3
"""An account's new password tried on a server that checks it, then kept.

`korvanctl account set NAME --password-stdin --verify K` against FreeRDP's
shadow server on 127.0.0.1, which asks for network level authentication
and checks passwords against a SAM file made by winpr-hash:

  the new password is the one in the SAM   accepted, and every row of the
                                           account carries it afterwards
  a wrong new password                     refused; exit 1, the database
                                           byte for byte what it was
  the account's only host is a closed port cannot verify; exit 1, the
                                           database untouched

Exit status: 0 passed, 1 failed, 77 skipped (a program is missing).
Every process the script starts is ended on the way out, failure included.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nla_check_test import (SKIP, Failure, free_port, listening, log,  # noqa: E402
                            start_shadow, start_xvfb)

USER = "korvan-rot"
NEW_PASSWORD = "Kv3389-新密码"
OLD_PASSWORD = "Kv3389-old"
WRONG_PASSWORD = "Kv3389-wrong"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Korvanctl:
    def __init__(self, program, db, env):
        self.program, self.db, self.env = program, db, env

    def run(self, *args, stdin=""):
        return subprocess.run([self.program, *args, "--db", self.db], input=stdin.encode(),
                              env=self.env, capture_output=True, timeout=120)

    def ok(self, *args, stdin=""):
        result = self.run(*args, stdin=stdin)
        if result.returncode != 0:
            raise Failure(f"korvanctl {' '.join(args)}: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode()


def make_db(k, addresses):
    """Rows at the addresses (plus one plain row at a closed port) of which
    all but the last reference the account "adm"."""
    for i, address in enumerate(addresses):
        k.ok("add", "--note", f"h{i}", "--address", address, "--user", "x", "--password", "p")
    k.ok("account", "add", "adm", "--user", USER, "--password-stdin", stdin=OLD_PASSWORD + "\n")
    k.ok("account", "assign", "adm", *[str(i + 1) for i in range(len(addresses) - 1)])


def passwords(k):
    return [(h.get("account"), h["password"]) for h in
            json.loads(k.ok("show", "--json", "--passwords"))["hosts"]]


def run(opts):
    shutil.rmtree(opts.work, ignore_errors=True)
    home = os.path.join(opts.work, "home")
    runtime = os.path.join(opts.work, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "LANG": "C.UTF-8"}
    started = []
    try:
        xvfb, display = start_xvfb(opts.work, env)
        started.append(xvfb)
        env["DISPLAY"] = display
        sam = os.path.join(opts.work, "sam")
        line = subprocess.run(["winpr-hash", "-u", USER, "-p", NEW_PASSWORD, "-f", "sam"],
                              env=env, capture_output=True, check=True).stdout
        with open(sam, "wb") as f:
            f.write(line)
        nla_port = free_port()
        started.append(start_shadow(opts.work, env, "nla", nla_port,
                                    ["+auth", "/sec:nla", f"/sam-file:{sam}"]))
        closed_port = free_port()
        if listening(closed_port):
            raise Failure(f"127.0.0.1:{closed_port} was meant to be closed")
        nla = f"127.0.0.1:{nla_port}"
        closed = f"127.0.0.1:{closed_port}"

        # A wrong password: refused, nothing written.
        k = Korvanctl(opts.korvanctl, os.path.join(opts.work, "wrong.db"), env)
        make_db(k, [nla, closed, closed])
        before = digest(k.db)
        result = k.run("account", "set", "adm", "--password-stdin", "--verify", "3",
                       stdin=WRONG_PASSWORD + "\n")
        out = result.stdout.decode()
        log(f"wrong password: exit {result.returncode}\n{out}")
        if result.returncode != 1 or "未接受" not in out:
            raise Failure("a wrong password was not refused")
        if digest(k.db) != before:
            raise Failure("a refused password changed the database")

        # The account's only host is a closed port: cannot verify.
        k = Korvanctl(opts.korvanctl, os.path.join(opts.work, "closed.db"), env)
        make_db(k, [closed, nla])
        before = digest(k.db)
        result = k.run("account", "set", "adm", "--password-stdin", "--verify", "3",
                       stdin=NEW_PASSWORD + "\n")
        out = result.stdout.decode()
        log(f"closed port: exit {result.returncode}\n{out}{result.stderr.decode()}")
        if result.returncode != 1 or "无法验证 (端口无法连接)" not in out:
            raise Failure("a closed port was not reported as one that cannot verify")
        if digest(k.db) != before:
            raise Failure("a password nobody could verify was kept")

        # The right one: accepted, and every row of the account follows.
        k = Korvanctl(opts.korvanctl, os.path.join(opts.work, "right.db"), env)
        make_db(k, [nla, closed, closed])
        result = k.run("account", "set", "adm", "--password-stdin", "--verify", "3",
                       stdin=NEW_PASSWORD + "\n")
        out = result.stdout.decode()
        log(f"right password: exit {result.returncode}\n{out}")
        if result.returncode != 0 or "接受" not in out or "updated 2 hosts" not in out:
            raise Failure(f"the right password was not kept: {result.stderr.decode()}")
        got = passwords(k)
        wanted = [("adm", NEW_PASSWORD), ("adm", NEW_PASSWORD), (None, "p")]
        if got != wanted:
            raise Failure(f"expected rows {wanted}, got {got}")
        return 0
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvanctl", required=True)
    parser.add_argument("--work", required=True, help="a folder the test may empty and use")
    opts = parser.parse_args()
    missing = [p for p in ("freerdp-shadow-cli", "winpr-hash", "Xvfb", "xfreerdp")
               if shutil.which(p) is None]
    if missing:
        log(f"skipped: {', '.join(missing)} not installed")
        return SKIP
    try:
        return run(opts)
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
