"""korvanex started without a terminal says so and ends, instead of drawing into a pipe."""
import os
import subprocess
import tempfile

from kxterm import BIN, make_home

with tempfile.TemporaryDirectory() as root:
    home = make_home(root)
    r = subprocess.run([os.path.join(home, "korvanex")], stdin=subprocess.DEVNULL,
                       capture_output=True, cwd=home, timeout=10,
                       env={"KORVANEX_DRIVES": "C=" + root, "PATH": os.environ.get("PATH", "")})
    assert r.returncode == 1, r
    assert b"needs a terminal" in r.stderr, r.stderr
    assert r.stdout == b"", r.stdout
    # Nothing was started: no configuration file was written.
    assert not os.path.exists(os.path.join(home, "KORVANEX.CFG")), os.listdir(home)
print("ok")
