"""Drive the built programs in a private tmux server at 80 x 25, as a person would.

    with Terminal(["korvanex"], cwd=home, env={...}) as t:
        t.wait_for("F7 noburn")
        t.keys("Right", "Enter")
        assert "Build" in t.row(2)
"""
import os
import shutil
import subprocess
import tempfile
import time

BIN = os.environ.get("KX_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SOURCE = os.environ.get("KX_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


def have_tmux():
    return shutil.which("tmux") is not None


class Terminal:
    def __init__(self, argv, cwd=None, env=None, width=80, height=25):
        self.sock = tempfile.mktemp(prefix="kxtmux-")
        self.name = "kx"
        self.exit_file = tempfile.mktemp(prefix="kxexit-")
        full_env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": os.environ.get("HOME", "/root"),
                    "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if env:
            full_env.update(env)
        exports = " ".join(f"{k}={shell_quote(v)}" for k, v in full_env.items())
        cmd = " ".join(shell_quote(a) for a in argv)
        # The pane stays after the program ends so that its last screen and exit code can be read.
        script = f"env -i {exports} {cmd}; echo $? > {shell_quote(self.exit_file)}; stty -a > {shell_quote(self.exit_file)}.stty 2>&1; sleep 600"
        self._tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height),
                   "-c", cwd or os.getcwd(), "sh", "-c", script)
        self._tmux("set-option", "-t", self.name, "status", "off")

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.sock, *args], check=check,
                              capture_output=True, text=True)

    def keys(self, *keys, delay=0.15):
        """tmux key names ("Enter", "Escape", "F1", "Down", "C-w", "M-d") or literal text via text()."""
        for k in keys:
            self._tmux("send-keys", "-t", self.name, k)
            time.sleep(delay)

    def text(self, s, delay=0.15):
        self._tmux("send-keys", "-t", self.name, "-l", s)
        time.sleep(delay)

    def screen(self):
        out = self._tmux("capture-pane", "-p", "-t", self.name).stdout.split("\n")
        rows = [r.ljust(80) for r in out[:25]]
        while len(rows) < 25:
            rows.append(" " * 80)
        return rows

    def row(self, n):
        return self.screen()[n]

    def at(self, col, row, length):
        return self.screen()[row][col:col + length]

    def contents(self):
        return "\n".join(self.screen())

    def wait_for(self, text, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.contents():
                return True
            time.sleep(0.1)
        raise AssertionError(f"{text!r} never appeared; screen was:\n{self.contents()}")

    def wait_gone(self, text, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if text not in self.contents():
                return True
            time.sleep(0.1)
        raise AssertionError(f"{text!r} did not go away; screen was:\n{self.contents()}")

    def exit_code(self, timeout=10.0):
        """Waits for the program to end and gives its exit code."""
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(self.exit_file) and os.path.getsize(self.exit_file) > 0:
                time.sleep(0.2)
                with open(self.exit_file) as f:
                    return int(f.read().strip() or "-1")
            time.sleep(0.1)
        raise AssertionError("program did not end; screen was:\n" + self.contents())

    def stty_after(self):
        """The terminal's modes after the program ended (stty -a)."""
        with open(self.exit_file + ".stty") as f:
            return f.read()

    def close(self):
        self._tmux("kill-server", check=False)
        for p in (self.exit_file, self.exit_file + ".stty", self.sock):
            try:
                os.unlink(p)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def shell_quote(s):
    return "'" + str(s).replace("'", "'\"'\"'") + "'"


def make_home(root, with_demo=False):
    """A drive C at root with a home directory COMM holding a link to korvanex."""
    home = os.path.join(root, "comm")
    os.makedirs(home, exist_ok=True)
    for prog in ("korvanex", "sorvik", "kcommand"):
        src = os.path.join(BIN, prog)
        if os.path.exists(src):
            os.symlink(src, os.path.join(home, prog))
    return home


def cursor_visible(term):
    """Whether the pane shows its cursor (tmux's cursor_flag)."""
    out = term._tmux("display-message", "-p", "-t", term.name, "#{cursor_flag}").stdout.strip()
    return out == "1"


def alternate_screen_on(term):
    """Whether the pane is still in the alternate screen."""
    out = term._tmux("display-message", "-p", "-t", term.name, "#{alternate_on}").stdout.strip()
    return out == "1"
