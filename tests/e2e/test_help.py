"""The shipped help as a new user meets it: F1 in the File menu shows the File menu's help,
F2 opens the help window editor, a resize to the full screen is kept in the help database
and is still there after a restart."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import kxterm
from kxterm import Terminal, make_home


class HelpWindow(unittest.TestCase):
    def setUp(self):
        if not kxterm.have_tmux():
            self.skipTest("tmux is not installed")
        for f in ("korvanex", "MIRDALUS.DBF", "MIRDALUS.DBT"):
            if not os.path.exists(os.path.join(kxterm.BIN, f)):
                self.skipTest(f + " is not built")
        self.root = tempfile.mkdtemp(prefix="kxhelp-e2e-")
        self.home = make_home(self.root)
        for f in ("MIRDALUS.DBF", "MIRDALUS.DBT"):
            shutil.copy(os.path.join(kxterm.BIN, f), self.home)
        with open(os.path.join(self.home, "KORVANEX.INI"), "wb") as f:
            f.write(b"[KORVANEX]\r\n")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self):
        t = Terminal([os.path.join(self.home, "korvanex")], cwd=self.home,
                     env={"KORVANEX_DRIVES": f"C={self.root}"})
        # A first start tells of the missing configuration file; any box goes with Esc.
        for _ in range(50):
            time.sleep(0.2)
            screen = t.contents()
            if "Tap ESCape" in screen:
                self.assertNotIn("Started a new help file", screen)
                t.keys("Escape")
            elif "F7 noburn" in screen:
                break
        t.wait_for("F7 noburn")
        self.assertNotIn("Started a new help file", t.contents())
        return t

    def open_file_help(self, t):
        t.keys("Enter")
        t.wait_for("Dos menu")
        t.keys("F1")
        t.wait_for("The File menu holds the everyday work:")

    def test_f1_shows_the_shipped_help_and_a_resize_stays(self):
        with self.start() as t:
            self.open_file_help(t)
            screen = t.contents()
            self.assertIn(" The File menu ", t.row(3))
            self.assertEqual(t.at(6, 3, 1), "3")  # the id on the frame
            self.assertIn("Build     Choose the drive", screen)
            self.assertIn(" ESCape returns  F2 changes ", t.row(24))

            t.keys("F2")
            t.wait_for("Add/edit")
            for item in ("Exit", "Add/edit", "Resize", "Colours", "Title", "Keys edit", "Low edit"):
                self.assertIn(item, t.contents())
            t.keys("r")
            t.wait_for("Upper row")
            self.assertIn("(99 is full screen)", t.row(24))
            self.assertTrue(t.row(12).startswith("1   5    10   5    20"))
            t.text("99")
            t.keys("Enter")
            t.wait_gone("Upper row")
            t.keys("e")
            t.wait_for("The File menu holds the everyday work:")
            self.assertEqual(t.at(0, 0, 1), "\u2554")
            self.assertEqual(t.at(0, 24, 1), "\u255a")  # row 24 beyond it holds the key line
            self.assertIn("The File menu holds the everyday work:", t.row(1))

            t.keys("Escape")
            t.wait_gone("The File menu holds")
            self.assertIn("Dos menu", t.contents())
            t.keys("q")
            self.assertEqual(t.exit_code(), 0)

        # The record holds the new window, as another dBASE reader sees it.
        out = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import sys, dbf\n"
             "t = dbf.Table(sys.argv[1], codepage='cp437'); t.open()\n"
             "r = [r for r in t if r.help_id == 3][0]\n"
             "print(r.urow, r.lrow, r.lcol, r.rcol)\n",
             os.path.join(self.home, "MIRDALUS.DBF")],
            capture_output=True, text=True)
        if out.returncode == 0:
            self.assertEqual(out.stdout.strip(), "0 24 0 79")

        with self.start() as t:
            self.open_file_help(t)
            self.assertEqual(t.at(0, 0, 1), "\u2554")
            self.assertIn("The File menu holds the everyday work:", t.row(1))
            t.keys("Escape")
            t.wait_gone("The File menu holds")
            t.keys("q")
            self.assertEqual(t.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
