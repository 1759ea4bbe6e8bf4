#!/usr/bin/env python3
"""Reference side of plist_read_bench: loads the same property list with Python's plistlib and
prints the time and the peak memory the load added, as `name: value unit` lines."""
import plistlib
import resource
import sys
import time


def peak_rss_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
    except OSError:
        pass


def main():
    path = sys.argv[1]
    reset_peak()
    baseline = peak_rss_mb()
    start = time.perf_counter()
    with open(path, "rb") as f:
        library = plistlib.load(f)
    seconds = time.perf_counter() - start
    peak = peak_rss_mb() - baseline
    tracks = len(library.get("Tracks", {}))
    print(f"plistlib_seconds: {seconds:.3f} s")
    print(f"plistlib_peak_mb: {peak:.1f} MB")
    print(f"plistlib_tracks: {tracks}")


if __name__ == "__main__":
    main()
