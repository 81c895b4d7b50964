#!/usr/bin/env python3
"""Time to a fixed depth with one search thread against several, over the bench positions.

  tools/threads-speedup.py [-e zelkor binary] [-t tools binary] [-d depth] [-T threads] [-r rounds]
                           [--hash MB]

Two engine processes of the same binary speak UCI, one with "Threads 1", one with "Threads T" (default 2).
For every position of "zelkor-tools bench --list", in turn for each engine ("ucinewgame", the position,
"isready" answered, then "go depth D"), the time from sending "go" to reading "bestmove" is measured here.
Only one engine searches at a time. With -r R every position is searched R times by each engine, the two
alternating, and its median time counts. Prints a line per position (both times and their ratio), then the
median of the ratios over the positions that took at least a few milliseconds at one thread (mated and
stalemated roots, and mates found at once, say nothing about threads) and the node counts' medians.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

# Positions faster than this at one thread are listed but left out of the median: their time is noise.
SHORTEST_COUNTED_MS = 20.0
REPLY_SECONDS = 600


class Engine:
    def __init__(self, binary, threads, hash_mb, folder):
        os.makedirs(folder, exist_ok=True)
        self.threads = threads
        self.process = subprocess.Popen([binary], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.read_until(lambda line: line == "uciok")
        self.send(f"setoption name Threads value {threads}")
        self.send(f"setoption name Hash value {hash_mb}")
        self.send("setoption name OwnBook value false")
        self.sync("setting the options")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_until(self, wanted):
        seen = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                sys.exit(f"threads-speedup: the engine ({self.threads} threads) ended; last lines: {seen[-3:]}")
            line = line.rstrip("\n")
            seen.append(line)
            if wanted(line):
                return seen

    def sync(self, doing):
        self.send("isready")
        for line in self.read_until(lambda text: text == "readyok"):
            if line.startswith("info string"):
                sys.exit(f"threads-speedup: {doing} at {self.threads} threads: {line}")

    # Milliseconds from "go" to "bestmove", and the node count of the last thinking line.
    def search(self, fen, depth):
        self.send("ucinewgame")
        self.send(f"position fen {fen}")
        self.sync(f"position {fen}")
        start = time.monotonic()
        self.send(f"go depth {depth}")
        lines = self.read_until(lambda line: line.startswith("bestmove"))
        elapsed = (time.monotonic() - start) * 1000.0
        nodes = 0
        for line in lines:
            words = line.split()
            if words[:2] == ["info", "depth"] and "nodes" in words:
                nodes = int(words[words.index("nodes") + 1])
        return elapsed, nodes

    def close(self):
        self.send("quit")
        self.process.wait(timeout=REPLY_SECONDS)


def bench_positions(tools):
    listed = subprocess.run([tools, "bench", "--list"], check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in listed.splitlines() if line.strip()]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("-e", dest="engine", default=os.path.join(root, "build", "zelkor"))
    parser.add_argument("-t", dest="tools", default=os.path.join(root, "build", "zelkor-tools"))
    parser.add_argument("-d", dest="depth", type=int, default=11)
    parser.add_argument("-T", dest="threads", type=int, default=2)
    parser.add_argument("-r", dest="rounds", type=int, default=1)
    parser.add_argument("--hash", dest="hash_mb", type=int, default=64)
    parser.add_argument("-o", dest="output", default=os.path.join(root, "build", "threads-speedup"))
    args = parser.parse_args()

    positions = bench_positions(args.tools)
    engines = [Engine(args.engine, 1, args.hash_mb, os.path.join(args.output, "threads-1")),
               Engine(args.engine, args.threads, args.hash_mb, os.path.join(args.output, f"threads-{args.threads}"))]
    print(f"{os.path.basename(args.engine)}: go depth {args.depth}, Threads 1 against Threads {args.threads}, "
          f"Hash {args.hash_mb} MB, {args.rounds} round(s), median time per position")
    print(f"{'#':>3} {'1 thread ms':>12} {f'{args.threads} threads ms':>13} {'ratio':>7} {'nodes 1':>11} "
          f"{f'nodes {args.threads}':>11}")
    ratios, nodes_one, nodes_many = [], [], []
    total = [0.0, 0.0]
    for number, fen in enumerate(positions, 1):
        times = [[], []]
        nodes = [[], []]
        for round_number in range(args.rounds):
            # Alternate which engine goes first, so that neither always meets a machine just woken or tired.
            order = (0, 1) if round_number % 2 == 0 else (1, 0)
            for which in order:
                elapsed, count = engines[which].search(fen, args.depth)
                times[which].append(elapsed)
                nodes[which].append(count)
        one, many = statistics.median(times[0]), statistics.median(times[1])
        total[0] += one
        total[1] += many
        counted = one >= SHORTEST_COUNTED_MS and many > 0
        ratio = one / many if many > 0 else float("inf")
        if counted:
            ratios.append(ratio)
            nodes_one.append(statistics.median(nodes[0]))
            nodes_many.append(statistics.median(nodes[1]))
        print(f"{number:>3} {one:>12.1f} {many:>13.1f} {ratio:>7.2f} {int(statistics.median(nodes[0])):>11} "
              f"{int(statistics.median(nodes[1])):>11}{'' if counted else '  (too short: not counted)'}",
              flush=True)
    for engine in engines:
        engine.close()
    if not ratios:
        sys.exit("threads-speedup: no position took long enough; raise the depth")
    print(f"summary: depth {args.depth}, Threads {args.threads} against 1: median speed-up "
          f"{statistics.median(ratios):.2f}x over {len(ratios)} of {len(positions)} positions "
          f"(lowest {min(ratios):.2f}, highest {max(ratios):.2f}); total time {total[0] / 1000:.1f} s "
          f"against {total[1] / 1000:.1f} s; median nodes {int(statistics.median(nodes_one))} against "
          f"{int(statistics.median(nodes_many))}")


if __name__ == "__main__":
    main()
