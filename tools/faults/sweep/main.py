# The sweep: options, the cases of each program (every counted call of each
# class in each mode, or a spread of them with --short), running them in
# parallel, and the table of what went wrong.
import argparse
import multiprocessing
import os
import shutil
import sys
import tempfile
import time
from collections import defaultdict
from concurrent.futures import ProcessPoolExecutor, as_completed

from .klendo_case import KlendoSweep
from .runs import ALL_MODES, CLASSES, MODES, Fault, Tools, base_environment
from .tarben_case import TarbenSweep

SHORT_CLIENTS = 100
SHORT_PER_CLASS = 60  # calls tried per class and mode in a short sweep
TAIL = 30             # of which the last calls of the class


def spread(count, budget):
    """The calls 1..count to try: all of them, or with a budget the first
    three, the last TAIL (where a run puts its new files in place) and an
    even spread between."""
    if budget is None or count <= budget:
        return list(range(1, count + 1))
    head = list(range(1, 4))
    tail = list(range(count - TAIL + 1, count + 1))
    room = max(budget - len(head) - len(tail), 0)
    span = range(4, count - TAIL + 1)
    middle = [span[(i * len(span)) // room + len(span) // (2 * room)] for i in range(room)]
    return sorted(set(head + middle + tail))


def options(argv):
    # The project's root: this file is tools/faults/sweep/main.py.
    here = os.path.abspath(__file__)
    for _ in range(4):
        here = os.path.dirname(here)
    root = here
    p = argparse.ArgumentParser(
        prog="fault-sweep",
        description="Fails or kills, one at a time, every file operation of a whole KLENDO "
                    "run and a whole TARBEN run on an office, and checks that the office's "
                    "data is never lost.")
    p.add_argument("--program", choices=["klendo", "tarben", "both"], default="both")
    p.add_argument("--short", action="store_true",
                   help=f"a spread of {SHORT_PER_CLASS} calls per class and mode, "
                        f"{SHORT_CLIENTS} clients")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="cases run at once")
    p.add_argument("--clients", type=int, help="clients of the sample office (300; 40 short)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--classes", default=",".join(CLASSES), help="comma-separated classes")
    p.add_argument("--modes", default=",".join(MODES),
                   help="comma-separated: ENOSPC,EIO,kill (also ENOTCONN,ESTALE,ENOLCK)")
    p.add_argument("--per-class", type=int, help="calls tried per class and mode (all)")
    p.add_argument("--second", choices=["decline", "reorganise"], default="decline",
                   help="KLENDO's second run declines the confirmation (the default) or "
                        "reorganises again")
    p.add_argument("--case", help="run one case, PROGRAM:CLASS:N:MODE, and keep its directory")
    p.add_argument("--counts", action="store_true", help="only show the calls per class")
    p.add_argument("--keep", help="copy each failing case's directory into this directory")
    p.add_argument("--results", help="write every case's outcome to this file, one a line")
    p.add_argument("--show", type=int, default=3,
                   help="failing cases listed per program, class and mode")
    p.add_argument("--timeout", type=float, default=20.0, help="seconds a run may take")
    p.add_argument("--bin", default=os.path.join(root, "build", "bin"))
    p.add_argument("--inject", default=os.path.join(root, "build", "lib", "fault_inject.so"))
    p.add_argument("--work", help="where the offices are made (a fresh directory in "
                                  "/dev/shm or the temporary directory)")
    args = p.parse_args(argv)
    if args.keep:
        args.keep = os.path.abspath(args.keep)
    if args.clients is None:
        args.clients = SHORT_CLIENTS if args.short else 300
    if args.per_class is None and args.short:
        args.per_class = SHORT_PER_CLASS
    args.classes = [c for c in args.classes.split(",") if c]
    args.modes = [m for m in args.modes.split(",") if m]
    bad = ([c for c in args.classes if c not in CLASSES]
           + [m for m in args.modes if m not in ALL_MODES])
    if bad:
        p.error("unknown class or mode: " + ", ".join(bad))
    return args


def make_sweeps(args, tools, work, env):
    sweeps = []
    if args.program in ("klendo", "both"):
        sweeps.append(KlendoSweep(tools, work, env, args.clients, args.seed, args.second))
    if args.program in ("tarben", "both"):
        sweeps.append(TarbenSweep(tools, work, env, args.seed))
    return sweeps


def counts_line(counts):
    return " ".join(f"{c}={counts.get(c, 0)}" for c in CLASSES)


def print_table(outcomes, out):
    rows = defaultdict(lambda: defaultdict(int))
    for o in outcomes:
        for key in ((o.program, o.fault.op, o.fault.mode), ("total", "", "")):
            row = rows[key]
            row["tried"] += 1
            row["unreached"] += not o.fired
            row["lost"] += o.lost
            row["half-done"] += o.half_done
            row["false success"] += o.false_success
            row["hangs"] += o.hung
            row["files left"] += bool(o.left)
    columns = ["tried", "lost", "half-done", "false success", "hangs", "files left", "unreached"]
    header = f"{'program':8} {'class':10} {'mode':8}" + "".join(f"{c:>14}" for c in columns)
    print(header, file=out)
    print("-" * len(header), file=out)
    order = {c: i for i, c in enumerate(CLASSES)}
    keys = sorted((k for k in rows if k[0] != "total"),
                  key=lambda k: (k[0], order[k[1]], ALL_MODES.index(k[2])))
    for key in keys + [("total", "", "")]:
        if key[0] == "total":
            print("-" * len(header), file=out)
        print(f"{key[0]:8} {key[1]:10} {key[2]:8}"
              + "".join(f"{rows[key][c]:>14}" for c in columns), file=out)


def run_one(args, sweeps, work):
    program, op, at, mode = args.case.split(":")
    sweep = next((s for s in sweeps if s.name == program), None)
    if sweep is None or op not in CLASSES or mode not in ALL_MODES:
        print("--case wants PROGRAM:CLASS:N:MODE, e.g. klendo:stat:57:EIO", file=sys.stderr)
        return 2
    sweep.prepare()
    print(f"{program}: calls per class of a clean run: {counts_line(sweep.counts)}")
    directory = os.path.join(work, f"{program}-{op}-{at}-{mode}")
    outcome = sweep.case(Fault(op, int(at), mode), directory)
    print(outcome.summary())
    print(f"files: {directory}/office (the office), {directory}/run (screens, output)")
    return 1 if outcome.failed() else 0


_WORKER = None


def _run_case(program, fault):
    sweeps, cases_dir, keep = _WORKER
    directory = os.path.join(cases_dir, f"{program}-{fault.op}-{fault.at}-{fault.mode}")
    started = time.monotonic()
    outcome = sweeps[program].case(fault, directory)
    outcome.seconds = time.monotonic() - started
    if outcome.failed() and keep:
        target = os.path.join(keep, os.path.basename(directory))
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(directory, target, symlinks=True)
        outcome.directory = target
    shutil.rmtree(directory, ignore_errors=True)
    return outcome


def main(argv):
    args = options(argv)
    tools = Tools(os.path.abspath(args.bin), os.path.abspath(args.inject), args.timeout)
    for path in [tools.inject] + [tools.program(p) for p in
                                  ("klendo", "tarben", "sampleoffice", "recordtool")]:
        if not os.path.exists(path):
            print(f"fault-sweep: {path} is missing; build first (scripts/build)",
                  file=sys.stderr)
            return 2
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = args.work or tempfile.mkdtemp(prefix="fault-sweep-", dir=shm)
    os.makedirs(work, exist_ok=True)
    env = base_environment(os.path.join(work, "home"))
    os.makedirs(env["HOME"], exist_ok=True)
    sweeps = make_sweeps(args, tools, work, env)
    if args.case:
        return run_one(args, sweeps, work)

    started = time.monotonic()
    cases = []
    for sweep in sweeps:
        sweep.prepare()
        label = f"{sweep.name} ({args.clients} clients)" if sweep.name == "klendo" else sweep.name
        print(f"{label}: calls per class of a clean run: {counts_line(sweep.counts)}")
        if args.counts:
            continue
        for op in args.classes:
            for at in spread(sweep.counts.get(op, 0), args.per_class):
                for mode in args.modes:
                    cases.append((sweep, Fault(op, at, mode)))
    if args.counts:
        shutil.rmtree(work, ignore_errors=True)
        return 0

    print(f"{len(cases)} cases, {args.jobs} at once", flush=True)
    outcomes = []
    cases_dir = os.path.join(work, "cases")
    os.makedirs(cases_dir, exist_ok=True)

    # Worker processes (each with its own interpreter lock) inherit the
    # prepared sweeps; a case names its sweep by program.
    global _WORKER
    _WORKER = ({s.name: s for s in sweeps}, cases_dir, args.keep)
    last_note = time.monotonic()
    pool = ProcessPoolExecutor(max_workers=max(args.jobs, 1),
                               mp_context=multiprocessing.get_context("fork"))
    with pool:
        for future in as_completed([pool.submit(_run_case, s.name, f) for s, f in cases]):
            outcomes.append(future.result())
            if time.monotonic() - last_note > 15:
                last_note = time.monotonic()
                print(f"  {len(outcomes)} of {len(cases)} done", file=sys.stderr, flush=True)
    elapsed = time.monotonic() - started

    order = {c: i for i, c in enumerate(CLASSES)}
    outcomes.sort(key=lambda o: (o.program, order[o.fault.op], o.fault.at,
                                 ALL_MODES.index(o.fault.mode)))
    print()
    print_table(outcomes, sys.stdout)
    print(f"\n{len(outcomes)} cases in {elapsed:.0f} s with {args.jobs} jobs "
          f"({elapsed * args.jobs / max(len(outcomes), 1):.2f} s a case per job)")

    slowest = sorted(outcomes, key=lambda o: -o.seconds)[:3]
    print("slowest cases: " + ", ".join(f"{o.program} {o.fault.label()} {o.seconds:.1f} s"
                                         for o in slowest))

    shown = defaultdict(int)
    # The worst first: lost data, false success, hangs, then half-done.
    failing = sorted((o for o in outcomes if o.failed()),
                     key=lambda o: (not o.lost, not o.false_success, not o.hung))
    if failing:
        print("\nFailing cases (reproduce one with --case PROGRAM:CLASS:N:MODE):")
    for o in failing:
        key = (o.program, o.fault.op, o.fault.mode)
        shown[key] += 1
        if shown[key] <= args.show:
            print("  " + o.summary() + (f" [{o.directory}]" if args.keep else ""))
    if args.results:
        with open(args.results, "w") as f:
            for o in outcomes:
                f.write(("FAIL " if o.failed() else "ok   ") + o.summary() + "\n")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failing else 0
