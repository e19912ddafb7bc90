#!/usr/bin/env python3
"""Replays ways of making many small outputs durable before they are named.

Each pattern copies COUNT files of SIZE bytes into a fresh folder and ends
with every name durable; none shows a name before its data is durable.
Patterns take turns; the median of RUNS is printed per pattern.

  serial     per file: O_TMPFILE, copy, fsync, linkat, fsync folder
  pipelined  the same, the flush/link/folder flush of file i on a second
             thread while file i+1 is copied
  group-syncfs   groups of GROUP: copy into O_TMPFILEs, one syncfs, fsync
                 each (its own error, nothing left to write), link each,
                 one folder fsync
  group-fsync    groups of GROUP: copy, fsync each, link each, one folder
                 fsync
  group-check    groups of GROUP: copy, write-back of each started, one
                 syncfs, each file's own write-back errors read with
                 sync_file_range (no device flush per file), link each, one
                 folder fsync (the engine's publish queue)
"""
import argparse, ctypes, os, queue, shutil, statistics, sys, tempfile, threading, time

libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD = -100
AT_SYMLINK_FOLLOW = 0x400


def link_tmp(fd, dir_fd, name):
    if libc.linkat(AT_FDCWD, f"/proc/self/fd/{fd}".encode(), dir_fd, name.encode(), AT_SYMLINK_FOLLOW) != 0:
        raise OSError(ctypes.get_errno(), "linkat")


def copy_into_tmp(src, dir_path):
    fd = os.open(dir_path, os.O_TMPFILE | os.O_RDWR, 0o666)
    with open(src, "rb") as f:
        os.write(fd, f.read())
    return fd


def serial(sources, out):
    d = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    for i, s in enumerate(sources):
        fd = copy_into_tmp(s, out)
        os.fsync(fd)
        link_tmp(fd, d, f"{i}.mp4")
        os.fsync(d)
        os.close(fd)
    os.close(d)


def pipelined(sources, out):
    d = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    q = queue.Queue(maxsize=1)

    def flusher():
        while True:
            item = q.get()
            if item is None:
                return
            fd, name = item
            os.fsync(fd)
            link_tmp(fd, d, name)
            os.fsync(d)
            os.close(fd)

    t = threading.Thread(target=flusher)
    t.start()
    for i, s in enumerate(sources):
        q.put((copy_into_tmp(s, out), f"{i}.mp4"))
    q.put(None)
    t.join()
    os.close(d)


SYNC_FILE_RANGE_WAIT_BEFORE, SYNC_FILE_RANGE_WRITE, SYNC_FILE_RANGE_WAIT_AFTER = 1, 2, 4


def grouped(sources, out, group, use_syncfs, check=False):
    d = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    for start in range(0, len(sources), group):
        fds = [copy_into_tmp(s, out) for s in sources[start:start + group]]
        if check:
            for fd in fds:
                libc.sync_file_range(fd, ctypes.c_int64(0), ctypes.c_int64(0), SYNC_FILE_RANGE_WRITE)
        if use_syncfs:
            libc.syncfs(d)
        for fd in fds:
            if not check:
                os.fsync(fd)
            elif libc.sync_file_range(fd, ctypes.c_int64(0), ctypes.c_int64(0),
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0:
                raise OSError(ctypes.get_errno(), "sync_file_range")
        for k, fd in enumerate(fds):
            link_tmp(fd, d, f"{start + k}.mp4")
            os.close(fd)
        os.fsync(d)
    os.close(d)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--count", type=int, default=500)
    p.add_argument("--size", type=int, default=440 * 1024)
    p.add_argument("--group", type=int, default=64)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--scratch", default=tempfile.gettempdir())
    a = p.parse_args()
    root = tempfile.mkdtemp(prefix="publish-patterns-", dir=a.scratch)
    try:
        src = os.path.join(root, "src")
        os.mkdir(src)
        sources = []
        for i in range(a.count):
            path = os.path.join(src, f"{i}.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(a.size))
            sources.append(path)
        os.sync()
        patterns = {
            "serial": lambda o: serial(sources, o),
            "pipelined": lambda o: pipelined(sources, o),
            "group-syncfs": lambda o: grouped(sources, o, a.group, True),
            "group-fsync": lambda o: grouped(sources, o, a.group, False),
            "group-check": lambda o: grouped(sources, o, a.group, True, check=True),
        }
        times = {k: [] for k in patterns}
        for r in range(a.runs):
            for name, fn in patterns.items():
                out = os.path.join(root, "out")
                os.mkdir(out)
                os.sync()
                t0 = time.perf_counter()
                fn(out)
                times[name].append(time.perf_counter() - t0)
                shutil.rmtree(out)
        for name, ts in times.items():
            print(f"{name:14s} median {statistics.median(ts):.3f} s  runs {' '.join(f'{t:.3f}' for t in ts)}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
