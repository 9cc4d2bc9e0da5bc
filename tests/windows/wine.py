"""Running Windows programs under Wine for the tests and benchmarks: a private prefix with the
null graphics driver (no X server at all), its own wineserver, and the receiver of
tests/windows/receiver.cc."""

import os
import shutil
import signal
import subprocess
import time

# F20, which no test types otherwise: its key-down makes the receiver write out its text.
DUMPKEY_VK = 0x83
DUMPKEY_MAC = 90


class Wine:
    """A prefix under work made once, and a wineserver of our own kept running on it, so that
    each program starts in a fraction of a second. Everything Wine prints goes to files in work:
    its helper processes inherit standard output and error and would hold a pipe open."""

    def __init__(self, work):
        self.work = os.path.abspath(work)
        self.prefix = os.path.join(self.work, "prefix")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY="", WAYLAND_DISPLAY="",
                        # No Mono or Gecko installer: the tests need neither.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.server = None

    def out(self, name):
        return open(os.path.join(self.work, name), "wb")

    def run(self, *args, timeout=120):
        with self.out("wine-setup.out") as o:
            subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL, stdout=o,
                           stderr=o, timeout=timeout, check=True)

    def start(self):
        """Makes the prefix afresh, sets the null driver, then starts the server."""
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.run("wineboot", "--init")
        self.wait()
        self.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null",
                 "/f")
        self.wait()
        # -f keeps it in the foreground, so that its PID is the one we hold; -p keeps it
        # running with no client.
        with self.out("server.out") as o:
            self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                           stdin=subprocess.DEVNULL, stdout=o,
                                           stderr=subprocess.STDOUT)

    def wait(self):
        """Waits for the prefix's server (the one wineboot started) to go."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def stop(self):
        """Stops our server, and with it every Wine process of the prefix, by its own PID."""
        if not self.server:
            return
        # The server's own clients (winedevice.exe and the like) outlive a server that is
        # merely ended; asked first, our server ends every process of the prefix itself.
        with self.out("server-stop.out") as o:
            subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=o, stderr=o, timeout=60)
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.server = None

    def winpath(self, path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def spawn(self, exe, *args, name):
        with self.out(name + ".out") as o, self.out(name + ".err") as e:
            return subprocess.Popen(["wine", exe, *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=o, stderr=e)

    def feed(self, exe, data, name, timeout=60):
        """Runs exe on input data, or with standard input closed when data is None; returns
        (exit status, standard output, standard error)."""
        outp, errp = (os.path.join(self.work, name + s) for s in (".out", ".err"))
        how = {"input": data} if data is not None else {"preexec_fn": lambda: os.close(0)}
        with open(outp, "wb") as o, open(errp, "wb") as e:
            p = subprocess.run(["wine", exe], env=self.env, stdout=o, stderr=e,
                               timeout=timeout, **how)
        with open(outp, "rb") as o, open(errp, "rb") as e:
            return p.returncode, o.read(), e.read()


class Receiver:
    """The receiver window, its log read as lists of fields."""

    def __init__(self, wine, exe, name="receiver"):
        self.wine = wine
        self.log = os.path.join(wine.work, name + ".log")
        self.text = os.path.join(wine.work, name + ".txt")
        self.proc = wine.spawn(exe, wine.winpath(self.log), wine.winpath(self.text),
                               hex(DUMPKEY_VK), name=name)
        self.dumps = 0
        ready = self.until(lambda f: f[1] == "ready")
        self.desk = tuple(int(v) for v in ready[-1][2:6])

    def lines(self):
        try:
            with open(self.log, "rb") as f:
                return [l.decode().split() for l in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def until(self, done, timeout=60):
        """Waits for a log line that done accepts; returns the lines up to it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            got = self.lines()
            for i, f in enumerate(got):
                if len(f) > 1 and done(f):
                    return got[: i + 1]
            if self.proc.poll() is not None:
                raise RuntimeError("the receiver ended with status %d" % self.proc.returncode)
            time.sleep(0.02)
        raise TimeoutError("the receiver logged no such line")

    def mark(self):
        return len(self.lines())

    def collect_stamped(self, since):
        """Waits for the next dump; returns the log lines since line since, time fields and
        all."""
        self.dumps += 1
        want = "%d" % self.dumps
        return self.until(lambda f: f[1:] == ["dumped", want], timeout=300)[since:-1]

    def collect(self, since):
        """Waits for the next dump; returns the events logged since line since (without the
        time field and the dump key's own events) and the text written out."""
        got = self.collect_stamped(since)
        events = [f[1:] for f in got if f[1] in ("mouse", "key")]
        events = [e for e in events if not (e[0] == "key" and e[2] == str(DUMPKEY_VK))]
        with open(self.text, "rb") as f:
            return events, f.read().decode("utf-8")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
