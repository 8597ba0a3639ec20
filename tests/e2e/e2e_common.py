"""What the end-to-end scripts share: the failures of a run, collected as they are found,
and the host database a run imports into (SQLite in the run's temporary folder, or a
database of its own on the PostgreSQL server named by QEL_TEST_PG_URI)."""
import os
import sqlite3
import subprocess
import uuid

SKIP = 77  # the exit code that tells ctest the run was skipped
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


class Sqlite:
    def __init__(self, tmp):
        self.path = os.path.join(tmp, "host.db")
        self.uri = "sqlite:" + self.path

    def query(self, sql):
        con = sqlite3.connect(self.path)
        try:
            return [tuple(r) for r in con.execute(sql).fetchall()]
        finally:
            con.close()

    def drop(self):
        pass  # goes with the temporary folder


class Postgres:
    def __init__(self, base, prefix):
        self.base = base
        self.name = prefix + uuid.uuid4().hex[:8]
        subprocess.run(["psql", base, "-qAtc", "CREATE DATABASE " + self.name], check=True)
        self.uri = base.rsplit("/", 1)[0] + "/" + self.name

    def query(self, sql):
        out = subprocess.run(["psql", self.uri, "-qAtF", "\t", "-c", sql], check=True,
                             capture_output=True).stdout.decode("utf-8")
        return [tuple(line.split("\t")) for line in out.splitlines() if line]

    def drop(self):
        subprocess.run(["psql", self.base, "-qAtc", "DROP DATABASE " + self.name])


def open_database(backend, tmp, prefix):
    """The run's database; None, after saying why, where PostgreSQL has no server."""
    if backend != "postgres":
        return Sqlite(tmp)
    base = os.environ.get("QEL_TEST_PG_URI")
    if not base:
        print("QEL_TEST_PG_URI is not set: no PostgreSQL server for this run")
        return None
    return Postgres(base, prefix)


def outcome(passed):
    """The exit code of a run: 1 after listing how many checks failed, else 0."""
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print(passed)
    return 0
