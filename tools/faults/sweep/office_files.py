# What an office directory holds: its files' bytes, the records of a record
# file pair as recordtool lists them, and the pairs left under other names.
import os
import shutil
import subprocess


def snapshot(office):
    """{name: bytes} of every plain file."""
    files = {}
    for name in os.listdir(office):
        path = os.path.join(office, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def pair_records(tools, directory, base):
    """(records, sound) of base.DB1 / base.DB2 in directory: recordtool's
    dump text (None when it cannot be read) and whether check passes."""
    stem = os.path.join(directory, base)
    dump = subprocess.run([tools.program("recordtool"), "dump", stem], capture_output=True,
                          timeout=tools.timeout)
    check = subprocess.run([tools.program("recordtool"), "check", stem],
                           capture_output=True, timeout=tools.timeout)
    records = dump.stdout.decode("utf-8", "replace") if dump.returncode == 0 else None
    return records, check.returncode == 0


def other_pairs(files, scratch, skip):
    """Every other way the office's files make a record file pair: an index
    file (extension ending in 1) with a data file (ending in 2), under the
    same name or not (a rotation stopped half way leaves the new index under
    the client name and the new data under the temporary one). Each is
    copied into a directory of its own under scratch as P.DB1 / P.DB2;
    [(label, directory)]."""
    def ending(digit):
        return [n for n in sorted(files) if len(n.rpartition(".")[2]) == 3 and n.endswith(digit)]
    pairs = []
    for index in ending("1"):
        for data in ending("2"):
            if (index, data) == skip:
                continue
            where = os.path.join(scratch, f"pair-{len(pairs)}")
            os.makedirs(where, exist_ok=True)
            for src, dst in ((index, "P.DB1"), (data, "P.DB2")):
                with open(os.path.join(where, dst), "wb") as f:
                    f.write(files[src])
            open(os.path.join(where, "DB.LOK"), "wb").close()
            pairs.append((f"{index} + {data}", where))
    return pairs


def fresh_copy(source, target):
    if os.path.exists(target):
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)
