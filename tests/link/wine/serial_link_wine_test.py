#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Runs SerialLinkWineCheck.exe under Wine with a Linux pty as its COM port:
# the pty's slave is linked as COM5 in a private Wine prefix, and this
# script is the far end (echoes what it reads; in "hangup" mode it then
# closes the line).
#   serial_link_wine_test.py <SerialLinkWineCheck.exe> echo|hangup
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

exe, mode = sys.argv[1], sys.argv[2]
prefix = tempfile.mkdtemp(prefix="nrflash-wine-")
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
status = 1
try:
    # A persistent server, its output nowhere: Wine's services would
    # otherwise hold the test's pipes open after it ended.
    subprocess.Popen(["wineserver", "-p"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    master, slave = pty.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.close(slave)
    devices = os.path.join(prefix, "dosdevices")
    os.makedirs(devices, exist_ok=True)
    com = os.path.join(devices, "com5")
    if os.path.lexists(com):
        os.unlink(com)
    os.symlink(path, com)

    check = subprocess.Popen(["wine", exe, "COM5", mode], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    os.set_blocking(master, False)
    got = b""
    start = time.time()
    while time.time() - start < 60 and len(got) < 5:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                got += os.read(master, 100)
            except OSError:
                pass
    os.write(master, got[:5])
    if mode == "hangup":
        time.sleep(0.5)
        os.close(master)
    out, _ = check.communicate(timeout=120)
    sys.stdout.write(out.decode("utf-8", "replace"))
    status = check.returncode
finally:
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(prefix, ignore_errors=True)
sys.exit(status)
