"""KORVANEX's frame as a user meets it: start-up messages, the menu bar, the File and Other
menus, the screen saver, and the way out through the title screen."""
import os
import struct
import tempfile
import time
import unittest

import kxterm
from kxterm import Terminal, make_home

ITEMS = [("File", 3), ("Directory", 10), ("Transfer", 22), ("Phone", 33), ("Other", 41),
         ("Help (F1)", 70)]
MESSAGES = ["File oriented choices: Menu  List file  Quit", "Directory selection and management",
            "Send & Receive files", "Phone:  Select where to call", "Other - setup etc",
            "The on-line help. (Its User changeable)"]
WORK_FILES = ["DIRECTRY.DBF", "FILELIST.DBF", "DIRLIST.FDX", "FILESNDX.FDX", "RESTORE.UP"]
CFG_RECORDS = [("identity", 256), ("curr_script", 21), ("batname", 21), ("f_mask", 21),
               ("ydisplay_run_status", 2), ("yswap", 2), ("yquit", 2), ("f_dir", 71),
               ("working_dr", 6), ("editor_name", 41), ("local_ini_filename", 16),
               ("phone_num", 21)]


def parse_cfg(data):
    """The records of a configuration file, checked against the layout."""
    assert struct.unpack_from("<H", data, 0)[0] == 0xDEAD
    pos, recs = 2, []
    while True:
        (length,) = struct.unpack_from("<H", data, pos)
        if length == 0xFFFF:
            break
        (nlen,) = struct.unpack_from("<H", data, pos + 2)
        name = data[pos + 4:pos + 4 + nlen]
        assert name.endswith(b"\0"), name
        (vlen,) = struct.unpack_from("<H", data, pos + 4 + nlen)
        assert length == 7 + (nlen - 1) + vlen
        recs.append((name[:-1].decode(), data[pos + 6 + nlen:pos + 6 + nlen + vlen]))
        pos += length
    assert pos + 2 == len(data)
    return recs


@unittest.skipUnless(kxterm.have_tmux(), "needs tmux")
class FrameEndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kxe2e-")
        self.root = self.tmp.name
        self.home = make_home(self.root)
        self.assertTrue(os.path.exists(os.path.join(self.home, "korvanex")), "korvanex not built")

    def tearDown(self):
        self.tmp.cleanup()

    def start(self):
        return Terminal([os.path.join(self.home, "korvanex")], cwd=self.home,
                        env={"KORVANEX_DRIVES": f"C={self.root}"})

    def pass_startup_messages(self, t, first=False):
        """Answers the start-up message boxes; the help database and configuration ones only
        on a first start."""
        if first:
            t.wait_for("Started a new help file.")
            t.keys("Escape")
            t.wait_gone("Started a new help file.")
            t.wait_for("Unable to find the KORVANEX.CFG configuration file.")
            t.keys("Escape")
            t.wait_gone("Unable to find the KORVANEX.CFG")
        t.wait_for("Unable to find KORVANEX.INI.")
        t.keys("Escape")
        t.wait_for("F7 noburn")
        time.sleep(0.3)

    def message(self, t):
        return t.at(23, 24, 50).rstrip()

    def assert_ended_cleanly(self, t):
        self.assertEqual(t.exit_code(), 0)
        screen = t.contents()
        self.assertIn(" File Clumper & Protocol tool ", screen)
        self.assertIn("KORVANEX   Version 1.00   Created December 16, 1994", screen)
        stty = t.stty_after().split()
        self.assertIn("echo", stty)
        self.assertIn("icanon", stty)
        self.assertTrue(kxterm.cursor_visible(t), "cursor left hidden")
        self.assertFalse(kxterm.alternate_screen_on(t), "alternate screen left on")
        for f in WORK_FILES:
            self.assertFalse(os.path.exists(os.path.join(self.home, f)), f)

    def test_first_start_menu_bar_and_the_way_out(self):
        for f in WORK_FILES:
            open(os.path.join(self.home, f), "w").close()
        with self.start() as t:
            self.pass_startup_messages(t, first=True)
            self.assertNotIn("KORVANEX.CFG", t.contents(), "the message came twice")
            self.assertTrue(os.path.exists(os.path.join(self.home, "MIRDALUS.DBF")))
            for text, col in ITEMS:
                self.assertEqual(t.at(col, 0, len(text)), text)
            self.assertEqual(t.at(53, 0, 9), "F7 noburn")
            self.assertEqual(self.message(t), MESSAGES[0])

            # Left and Right move the bar, and wrap.
            for key, item in (("Right", 1), ("Right", 2), ("Left", 1), ("Left", 0), ("Left", 5)):
                t.keys(key)
                self.assertEqual(self.message(t), MESSAGES[item], key)
            t.keys("Right")

            # F, f and Enter on the lit item open the File menu.
            for key in ("F", "f", "Enter"):
                t.keys(key)
                t.wait_for("Dos menu")
                self.assertEqual(t.at(3, 2, 5), "Build")
                self.assertEqual(t.at(3, 6, 4), "Quit")
                self.assertEqual(t.at(10, 24, 45), "Build a file containing the files to transfer")
                t.keys("Escape")
                t.wait_gone("Dos menu")
                self.assertEqual(self.message(t), MESSAGES[0])

            t.keys("Escape")
            self.assert_ended_cleanly(t)

        with open(os.path.join(self.home, "KORVANEX.CFG"), "rb") as f:
            recs = parse_cfg(f.read())
        self.assertEqual([(n, len(v)) for n, v in recs], CFG_RECORDS)
        values = dict(recs)
        self.assertEqual(values["editor_name"], b"EDIT" + b" " * 16 + b"\0" * 21)
        self.assertEqual(values["working_dr"], b"C:   \0")
        self.assertEqual(values["f_dir"], b"C:\\COMM" + b" " * 63 + b"\0")
        self.assertTrue(values["identity"].startswith(b"KORVANEX configuration file   "))

    def test_f3_ends_and_file_quit_ends(self):
        with self.start() as t:
            self.pass_startup_messages(t, first=True)
            t.keys("F3")
            self.assert_ended_cleanly(t)
        with self.start() as t:
            self.pass_startup_messages(t)
            t.keys("f")
            t.wait_for("Dos menu")
            t.keys("q")
            self.assert_ended_cleanly(t)

    def test_instruction_file_takes_effect_and_the_saver_walks(self):
        with self.start() as t:
            self.pass_startup_messages(t, first=True)
            t.keys("Escape")
            t.exit_code()
        with open(os.path.join(self.home, "KORVANEX.INI"), "wb") as f:
            f.write(b"[KORVANEX]\r\nGATHER=gather -show\r\nMESSAGE=  Gone fishing  \r\n")
        with self.start() as t:
            # GATHER marks the reading as successful: no message this time.
            t.wait_for("F7 noburn")
            time.sleep(0.3)
            self.assertNotIn("Unable to find", t.contents())
            before = t.screen()
            t.keys("F7")
            t.wait_for("  Gone fishing  ")
            self.assertNotIn("F7 noburn", t.contents())
            first = t.contents()
            time.sleep(1.5)  # the message moves on every second
            self.assertNotEqual(t.contents(), first)
            t.keys("x")
            t.wait_for("F7 noburn")
            time.sleep(0.3)
            self.assertEqual(t.screen(), before)
            t.keys("Escape")
            self.assertEqual(t.exit_code(), 0)

    def test_status_switch_shows_at_once_and_survives_a_restart(self):
        with self.start() as t:
            self.pass_startup_messages(t, first=True)
            self.assertNotIn("Home:", t.contents())
            t.keys("o")
            t.wait_for("Quit-run")
            self.assertEqual(t.at(51, 2, 3), "Off")
            t.keys("s")
            t.wait_for("Home: C:\\COMM")
            self.assertIn("Phone: Blank   Setting: C:\\COMM", t.row(23))
            t.keys("Escape")
            t.exit_code()
        with self.start() as t:
            self.pass_startup_messages(t)
            self.assertIn("Home: C:\\COMM", t.row(22))
            t.keys("Escape")
            t.exit_code()


if __name__ == "__main__":
    unittest.main()
