#!/usr/bin/python3
"""zelkor-cluster against zelkor-tools on one machine: on a cluster of two workers, pgn2game and game2pos must
write the same bytes, print the same lines and exit with the same status as pgnlist2game and game2pos, for
collections of plain and compressed files with duplicates across files and inside them, pieces cut small so
that files are split, an output that already holds games, and damaged inputs.

usage: cluster_test.py <zelkor-tools> <zelkor-cluster> <test data folder>
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIP_STATUS = 77
TOOLS, CLUSTER, DATA = (os.path.abspath(path) for path in sys.argv[1:4]) if len(sys.argv) >= 4 else (None,) * 3
PIECE_MB = "0.02"  # about 20 KB: the plain files here split into several pieces


def run(folder, command):
    done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def read(path):
    with open(path, "rb") as stream:
        return stream.read()


def games_of(text):
    """The games of a PGN text, each from its first tag line to the blank line after its moves."""
    parts = text.split("\n\n[")
    return [(part if i == 0 else "[" + part).rstrip("\n") + "\n\n" for i, part in enumerate(parts)]


class Collections(unittest.TestCase):
    scheduler = None
    workers = []

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zelkor-cluster-test-")
        # A scheduler and two workers, as on many machines; one case uses a local cluster of its own instead.
        cls.scheduler_file = os.path.join(cls.folder, "scheduler.json")
        cls.processes = [subprocess.Popen(["dask-scheduler", "--scheduler-file", cls.scheduler_file, "--port", "0",
                                           "--dashboard-address", ":0"], cwd=cls.folder,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        for _ in range(2):
            cls.processes.append(subprocess.Popen(["dask-worker", "--scheduler-file", cls.scheduler_file,
                                                   "--nthreads", "1", "--no-dashboard"], cwd=cls.folder,
                                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        cls.make_inputs(cls.folder)

    @classmethod
    def tearDownClass(cls):
        for process in reversed(cls.processes):
            process.terminate()
            process.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @staticmethod
    def make_inputs(folder):
        run(folder, [TOOLS, "makegames", "600", "generated.pgn", "5"])
        with open(os.path.join(folder, "generated.pgn")) as stream:
            games = games_of(stream.read())
        chooser = random.Random(3)
        files = [[] for _ in range(4)]
        for i, game in enumerate(games):
            files[i % 4].append(game)
        # Duplicates across files and inside them.
        for games_of_file in files:
            for _ in range(15):
                games_of_file.insert(chooser.randrange(len(games_of_file) + 1), chooser.choice(games))
        for i, games_of_file in enumerate(files):
            with open(os.path.join(folder, "part%d.pgn" % i), "w") as stream:
                stream.write("".join(games_of_file))
        subprocess.run(["zstd", "-q", "--rm", "part1.pgn"], cwd=folder, check=True)
        subprocess.run(["gzip", "-n", "part2.pgn"], cwd=folder, check=True)
        shutil.copyfile(os.path.join(DATA, "games.pgn"), os.path.join(folder, "real.pgn"))
        with open(os.path.join(folder, "real.pgn")) as stream:
            real = stream.read()
        # A reader's error in the middle of a file: a result that the moves' end contradicts.
        half = games_of(real)
        broken = half[60].rstrip("\n") + " 1-1\n\n"
        with open(os.path.join(folder, "broken.pgn"), "w") as stream:
            stream.write("".join(half[:60]) + broken + "".join(half[61:]))
        # Notes holding a blank line and then a '[' line: a piece boundary guessed there is inside a game, which
        # the pieces notice (the file is converted again whole).
        noted = [game.replace("\n\n", "\n\n{ a note\n\n[not a tag] }\n", 1) for game in half[:40]]
        with open(os.path.join(folder, "notes.pgn"), "w") as stream:
            stream.write("".join(noted))
        lists = {
            "all.txt": ["real.pgn", "part0.pgn", "part1.pgn.zst", "part2.pgn.gz", "part3.pgn", "real.pgn",
                        "part0.pgn"],
            "gaps.txt": ["part0.pgn", "missing.pgn", "part3.pgn", "", "part1.pgn.zst"],
            "broken.txt": ["part0.pgn", "broken.pgn", "part3.pgn"],
            "notes.txt": ["notes.pgn", "part3.pgn"],
        }
        for name, lines in lists.items():
            with open(os.path.join(folder, name), "w") as stream:
                stream.write("".join(line + "\n" for line in lines))

    def cluster(self, *arguments):
        return [CLUSTER, "--tools", TOOLS, "--scheduler-file", self.scheduler_file] + list(arguments)

    def compare(self, one_machine, on_cluster, outputs, before=None, tag=""):
        """Runs both commands in twin folders; the printed lines, the status and the output files must agree."""
        results = []
        for name, command in (("one", one_machine), ("cluster", on_cluster)):
            folder = os.path.join(self.folder, "%s%s-%s" % (self.id().rsplit(".", 1)[-1], tag, name))
            shutil.copytree(self.folder, folder, ignore=shutil.ignore_patterns("*-one", "*-cluster", "*.json"))
            for output, content in (before or {}).items():
                with open(os.path.join(folder, output), "wb") as stream:
                    stream.write(content)
            results.append((run(folder, command), folder))
        (one, one_folder), (cluster, cluster_folder) = results
        self.assertEqual(cluster[1], one[1])
        self.assertEqual(cluster[0], one[0], cluster[2])
        for output in outputs:
            self.assertEqual(read(os.path.join(cluster_folder, output)), read(os.path.join(one_folder, output)), output)
        # Nothing is left behind beside the output: no pieces, no temporary names.
        left = sorted(set(os.listdir(cluster_folder)) - set(os.listdir(one_folder)))
        self.assertEqual(left, [])
        return one, cluster_folder

    def test_list_into_a_new_game_file(self):
        one, _ = self.compare([TOOLS, "pgnlist2game", "all.txt", "out.game"],
                              self.cluster("--piece-mb", PIECE_MB, "pgn2game", "all.txt", "out.game"), ["out.game"])
        self.assertEqual(one[0], 0)
        self.assertIn("Warning: game 1 (skipped) file: real.pgn\n", one[1])  # the second time real.pgn comes

    def test_pieces_that_miss_a_game_boundary(self):
        one, _ = self.compare([TOOLS, "pgnlist2game", "notes.txt", "out.game"],
                              self.cluster("--piece-mb", "0.001", "pgn2game", "notes.txt", "out.game"), ["out.game"])
        self.assertEqual(one[0], 0)
        self.assertIn("converted: 40 games. (skipped: 0)\nfile: notes.pgn \t\tfinished\n", one[1])

    def test_list_on_a_local_cluster_with_whole_files(self):
        self.compare([TOOLS, "pgnlist2game", "all.txt", "out.game"],
                     [CLUSTER, "--tools", TOOLS, "--local-workers", "2", "pgn2game", "all.txt", "out.game"],
                     ["out.game"])

    def test_list_onto_a_game_file_with_games(self):
        run(self.folder, [TOOLS, "pgn2game", "part3.pgn", "before.game"])
        before = {"out.game": read(os.path.join(self.folder, "before.game"))}
        self.compare([TOOLS, "pgnlist2game", "gaps.txt", "out.game"],
                     self.cluster("--piece-mb", PIECE_MB, "pgn2game", "gaps.txt", "out.game"), ["out.game"], before)

    def test_reader_error_fails_the_run_and_writes_nothing(self):
        one, cluster_folder = self.compare(
            [TOOLS, "pgnlist2game", "broken.txt", "new.game"],
            self.cluster("--piece-mb", PIECE_MB, "pgn2game", "broken.txt", "new.game"), [])
        self.assertEqual(one[0], 1)
        self.assertIn("ERROR: ", one[1])
        self.assertIn(" file: broken.pgn\n", one[1])
        # One machine keeps what it appended before the error; the cluster leaves no output that looks complete.
        self.assertFalse(os.path.exists(os.path.join(cluster_folder, "new.game")))

    def test_positions_plain_and_compressed(self):
        run(self.folder, [TOOLS, "pgnlist2game", "all.txt", "in.game"])
        for output in ("out.pos", "out.pos.zst", "out.pos.gz"):
            before = {output: read(os.path.join(self.folder, "real.pgn"))} if output == "out.pos" else None
            one, _ = self.compare([TOOLS, "game2pos", "in.game", output],
                                  self.cluster("--piece-mb", PIECE_MB, "game2pos", "in.game", output), [output], before,
                                  output)
            self.assertEqual(one[0], 0)

    def test_damaged_game_files_fail_the_run(self):
        run(self.folder, [TOOLS, "pgn2game", "real.pgn", "real.game"])
        data = read(os.path.join(self.folder, "real.game"))
        offset = 0
        for _ in range(50):
            offset += 2 * ((data[offset] | (data[offset + 1] << 8)) % 16384 + 1)
        damaged = {"result0.game": data[:offset + 1] + bytes([data[offset + 1] & 0x3F]) + data[offset + 2:],
                   "cut.game": data + b"\x02\x80\x24"}
        for name, content in damaged.items():
            with open(os.path.join(self.folder, name), "wb") as stream:
                stream.write(content)
            one, cluster_folder = self.compare([TOOLS, "game2pos", name, "x.pos"],
                                               self.cluster("--piece-mb", "0.001", "game2pos", name, "x.pos"), [],
                                               tag=name)
            self.assertEqual(one[0], 1, name)
            self.assertFalse(os.path.exists(os.path.join(cluster_folder, "x.pos")), name)
            os.remove(os.path.join(self.folder, name))


if __name__ == "__main__":
    try:
        import distributed  # noqa: F401
    except ImportError:
        print("python3-distributed is not installed: the cluster tests are skipped")
        sys.exit(SKIP_STATUS)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
