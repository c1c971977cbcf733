#!/usr/bin/env python3
# The workstations' changes of the shared-office test: makes the operations
# files `recordtool apply` runs on each workstation, and checks a dump of the
# pair afterwards against what every apply reported.
#
#   workstation_changes.py make --station W --first F --count N
#           --template DUMP.json [--replace-every R] [--delete-every D] > OPS
#       adds N keys of station W (PREFIX + number + W, so each station's keys
#       lie between its neighbours' in the same chain), then replaces every
#       R-th and deletes every D-th of them; texts from the first record of
#       DUMP.json, a client the reorganisation keeps
#   workstation_changes.py check --base BASE.json --dump DUMP.json OPS OUT [OPS OUT ...]
#       every record whose key is not a workstation's must be in DUMP as in
#       BASE; every change an apply reported done (StoreStatus 0 in OUT) must
#       show in DUMP, and nothing else of the workstations' keys; a request
#       that failed (apply stopped there) may or may not have been made
#
# Prints one line of figures; exits 1 when anything was lost or appeared
# that no workstation was told was done.
import argparse
import json
import sys

PREFIX = "ZW"


def key_of(number, station):
    return "%s%05d%d" % (PREFIX, number, station)


def make(args):
    with open(args.template, encoding="utf-8") as f:
        text = json.loads(f.readline())["text"]
    keys = [key_of(args.first + i, args.station) for i in range(args.count)]
    out = []
    for k in keys:
        out.append({"op": "add", "key": k, "text": text})
    for i, k in enumerate(keys):
        if args.replace_every and i % args.replace_every == 0:
            out.append({"op": "replace", "key": k, "text": "REPLACED " + k + text[len(k) + 9:]})
        if args.delete_every and i % args.delete_every == 1:
            out.append({"op": "delete", "key": k})
    for o in out:
        sys.stdout.write(json.dumps(o, ensure_ascii=False) + "\n")


def read_dump(path):
    records = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                r = json.loads(line)
                records[r["key"]] = r["text"]
    return records


def check(args):
    base = read_dump(args.base)
    dump = read_dump(args.dump)
    pairs = args.files
    if len(pairs) % 2:
        sys.exit("check: OPS and OUT files come in pairs")
    # Each key's possible states after its station's requests: None absent.
    states = {}
    done = failed = refused = 0
    for ops_path, out_path in zip(pairs[0::2], pairs[1::2]):
        with open(ops_path, encoding="utf-8") as f:
            ops = [json.loads(l) for l in f if l.strip()]
        reported = {}
        with open(out_path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("{"):
                    r = json.loads(line)
                    reported[r["line"]] = r["StoreStatus"]
        for number, op in enumerate(ops, start=1):
            k = op["key"]
            now = states.setdefault(k, {None})
            after = None if op["op"] == "delete" else op["text"]
            status = reported.get(number)
            if status is None:
                continue  # not tried
            if status == 0:
                done += 1
                states[k] = {after}
            elif status == 1:
                refused += 1
            else:
                failed += 1
                states[k] = now | {after}
    lost = phantom = 0
    for k, possible in states.items():
        if dump.get(k) not in possible:
            if dump.get(k) is None:
                lost += 1
            else:
                phantom += 1
            print("workstation key %r: %s, expected %s" %
                  (k, "absent" if k not in dump else "present", sorted(map(str, possible))[:2]),
                  file=sys.stderr)
    for k in dump:
        if k.startswith(PREFIX) and k not in states:
            phantom += 1
    base_wrong = sum(1 for k, t in base.items() if dump.get(k) != t)
    base_wrong += sum(1 for k in dump if not k.startswith(PREFIX) and k not in base)
    print("done %d, not carried out %d, failed %d, lost %d, appeared %d, other records wrong %d"
          % (done, refused, failed, lost, phantom, base_wrong))
    return 1 if lost or phantom or base_wrong else 0


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("--station", type=int, required=True)
    m.add_argument("--first", type=int, default=0)
    m.add_argument("--count", type=int, required=True)
    m.add_argument("--template", required=True)
    m.add_argument("--replace-every", type=int, default=0)
    m.add_argument("--delete-every", type=int, default=0)
    c = sub.add_parser("check")
    c.add_argument("--base", required=True)
    c.add_argument("--dump", required=True)
    c.add_argument("files", nargs="+")
    args = p.parse_args()
    if args.command == "make":
        make(args)
        return 0
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
