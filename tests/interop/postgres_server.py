"""Starts and stops the PostgreSQL server that the pgdbf tests load tables into.

    postgres_server.py start STATE_FILE
    postgres_server.py stop STATE_FILE

start makes a cluster in a fresh temporary folder and starts a server on it that listens only on
a socket in that folder, so that it meets no other server on the machine; the STATE_FILE records
where it is. stop ends that server and removes the folder. The server runs as the postgres user
when the test runs as root, since PostgreSQL refuses to run as root.
"""

import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PORT = 54329


def server_programs():
    folders = sorted(glob.glob("/usr/lib/postgresql/*/bin"), key=lambda f: int(Path(f).parent.name))
    if not folders:
        raise SystemExit("PostgreSQL's server programs are not installed (Debian's postgresql): "
                         "scripts/install-test-deps.sh installs them")
    return Path(folders[-1])


def as_server_user(command, **options):
    if os.geteuid() == 0:
        command = ["runuser", "-u", "postgres", "--", *command]
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120, **options)


def checked(done, what):
    if done.returncode != 0:
        raise SystemExit(f"{what} failed ({done.returncode}):\n{done.stdout.decode()}{done.stderr.decode()}")


def start(state_file):
    if state_file.exists():
        stop(state_file)
    programs = server_programs()
    folder = Path(tempfile.mkdtemp(prefix="tabsnap-interop-pg."))
    if os.geteuid() == 0:
        user = pwd.getpwnam("postgres")
        os.chown(folder, user.pw_uid, user.pw_gid)
    state_file.write_text(json.dumps({"folder": str(folder), "socket": str(folder), "port": PORT,
                                      "programs": str(programs)}))
    data = folder / "data"
    checked(as_server_user([str(programs / "initdb"), "-D", str(data), "-A", "trust", "-U", "postgres",
                            "-E", "UTF8", "--locale=C", "--no-sync"]), "initdb")
    checked(as_server_user([str(programs / "pg_ctl"), "-D", str(data), "-l", str(folder / "server.log"),
                            "-w", "-t", "60", "-o",
                            f"-k {folder} -p {PORT} -c listen_addresses= -c fsync=off -c full_page_writes=off",
                            "start"]), "pg_ctl start")
    print(f"PostgreSQL started on the socket folder {folder}, port {PORT}")


def stop(state_file):
    if not state_file.exists():
        print("no PostgreSQL server to stop")
        return
    state = json.loads(state_file.read_text())
    folder = Path(state["folder"])
    data = folder / "data"
    if (data / "postmaster.pid").exists():
        done = as_server_user([str(Path(state["programs"]) / "pg_ctl"), "-D", str(data), "-m", "immediate",
                               "-w", "stop"])
        print(done.stdout.decode(), done.stderr.decode(), end="")
    shutil.rmtree(folder, ignore_errors=True)
    state_file.unlink()
    print(f"PostgreSQL stopped and {folder} removed")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        raise SystemExit(__doc__)
    {"start": start, "stop": stop}[sys.argv[1]](Path(sys.argv[2]))
