"""The DOS menu and the File menu's Edit step as a user meets them: a command with WAIT, the
DOS shell and its directory change, and a real host editor on a picked file."""
import os
import tempfile
import time
import unittest

import kxterm
from kxterm import Terminal, make_home

BAR_ANY = "Swap to disk and run other software"
BAR_SHELL = "Escape to a DOS shell"


@unittest.skipUnless(kxterm.have_tmux(), "needs tmux")
class DosEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kxe2e-dos-")
        self.root = self.tmp.name
        self.home = make_home(self.root)
        for prog in ("korvanex", "kcommand"):
            self.assertTrue(os.path.exists(os.path.join(self.home, prog)), prog + " not built")
        with open(os.path.join(self.home, "KORVANEX.INI"), "wb") as f:
            f.write(b"[KORVANEX]\r\nGATHER=gather -show \r\nEDITOR=VI\r\n")

    def tearDown(self):
        self.tmp.cleanup()

    def start(self):
        t = Terminal([os.path.join(self.home, "korvanex")], cwd=self.home,
                     env={"KORVANEX_DRIVES": f"C={self.root}"})
        # First start: the new help file and the missing configuration are told in boxes.
        end = time.time() + 15
        while time.time() < end:
            screen = t.contents()
            if "Tap ESCape" in screen or "Started a new help file." in screen:
                t.keys("Escape")
                time.sleep(0.3)
                continue
            if "F7 noburn" in screen:
                break
            time.sleep(0.1)
        t.wait_for("F7 noburn")
        time.sleep(0.3)
        return t

    def open_dos_menu(self, t):
        t.keys("f")
        t.wait_for("Dos menu")
        t.keys("d")
        t.wait_for(BAR_ANY)

    def test_any_command_with_wait_shows_its_output_until_a_key(self):
        with self.start() as t:
            self.open_dos_menu(t)
            t.keys("a")
            t.wait_for("Enter the program name")
            t.text("echo hello WAIT")
            t.keys("Enter")
            # The platform's prompt starts at the last column of row 23 and wraps.
            t.wait_for("ress any key to continue...")
            self.assertEqual(t.at(79, 23, 1), "P")
            self.assertIn("Will now run [echo hello]", t.contents())
            self.assertTrue(any(row.startswith("hello") for row in t.screen()), t.contents())
            t.keys("x")
            t.wait_for(BAR_ANY)
            self.assertNotIn("hello", t.contents())
            t.keys("Escape")
            t.wait_for("F7 noburn")
        with open(os.path.join(self.home, "korvanex.HIS"), "rb") as f:
            self.assertTrue(f.read().endswith(b"\r\necho hello WAIT"))

    def test_shell_prompt_and_its_directory_change_stay(self):
        with self.start() as t:
            self.open_dos_menu(t)
            t.keys("s")
            t.wait_for("Please type EXIT to return to KORVANEX")
            t.wait_for("C:\\COMM>")
            t.text("cd ..")
            t.keys("Enter")
            t.wait_for("C:\\>")
            t.text("exit")
            t.keys("Enter")
            t.wait_for(BAR_SHELL)
            # A second shell starts where the first one left.
            t.keys("s")
            t.wait_for("Please type EXIT to return to KORVANEX")
            t.wait_for("C:\\>")
            self.assertNotIn("C:\\COMM>", t.contents())
            t.text("exit")
            t.keys("Enter")
            t.wait_for(BAR_SHELL)
            # Back in the File menu, then the main menu, then out.
            t.keys("Escape")
            t.wait_for("Dos menu")
            t.keys("Escape")
            t.wait_gone("Dos menu")
            t.keys("Escape")
            self.assertEqual(t.exit_code(), 0)

    def test_edit_runs_the_host_editor_on_the_picked_file(self):
        notes = os.path.join(self.home, "notes.txt")
        with open(notes, "w") as f:
            f.write("old line\n")
        with self.start() as t:
            t.keys("f")
            t.wait_for("Dos menu")
            t.keys("e")
            t.wait_for(" Pick a File ")
            rows = t.screen()
            row = next(r for r in range(1, 22) if "NOTES.TXT" in rows[r])
            self.assertIn("   0 NONE", rows[1])
            for name in ("MIRDALUS.DBF", "MIRDALUS.DBT"):
                self.assertNotIn(name, t.contents())
            for _ in range(row - 1):
                t.keys("Down")
            t.keys("Enter")
            t.wait_for("old line")
            t.keys("g", "g", "O")
            t.text("new line")
            t.keys("Escape")
            time.sleep(0.3)
            t.text(":wq")
            t.keys("Enter")
            t.wait_for("F7 noburn")
            t.wait_gone("old line")
        with open(notes) as f:
            self.assertEqual(f.read(), "new line\nold line\n")
        self.assertEqual(sorted(n for n in os.listdir(self.home) if n.lower() == "notes.txt"), ["notes.txt"])


if __name__ == "__main__":
    unittest.main()
