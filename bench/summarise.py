#!/usr/bin/env python3
"""Prints a short table from Google Benchmark JSON reports (run.sh writes them).

For a family with a complexity fit: its coefficient and RMS, how much the time per N grew
from the smallest N to the largest (1.0 is linear; the ratio of the Ns is quadratic), and
its ratio to the same-run floor at the largest N. For the others: the time and the
counters that carry the comparison.
"""

import json
import sys
from collections import OrderedDict

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


PREFERRED_RATIOS = ("x_memcpy", "x_floor", "x_pugixml", "x_libzip_sha", "x_libzip")


def ratio_counter(run):
    for key in PREFERRED_RATIOS + tuple(sorted(run)):
        if key.startswith("x_") and key in run:
            return key, run[key]
    return None, None


def family_of(name):
    # "BodyText/kCatalogue/shape:0/bytes:65536/manual_time" -> "BodyText/kCatalogue": the
    # parts that are not arguments.
    parts = [p for p in name.split("/") if p != "manual_time" and not p.startswith("iterations:")]
    kept = []
    for p in parts:
        value = p.split(":")[-1]
        if value.isdigit():
            continue
        kept.append(p)
    return "/".join(kept)


def last_argument(name):
    for part in reversed(name.split("/")):
        value = part.split(":")[-1]
        if value.isdigit():
            return float(value)
    return float("nan")


def main(paths):
    merged = OrderedDict()
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        for run in report.get("benchmarks", []):
            aggregate = run.get("run_type") == "aggregate"
            family = merged.setdefault((path, family_of(run["run_name"] if aggregate else run["name"])),
                                       {"runs": [], "bigo": None, "rms": None})
            if aggregate:
                if run.get("aggregate_name") == "BigO":
                    family["bigo"] = run
                elif run.get("aggregate_name") == "RMS":
                    family["rms"] = run
            else:
                family["runs"].append(dict(run, failed=bool(run.get("error_occurred"))))

    fits = []
    others = []
    for (path, name), family in merged.items():
        runs = family["runs"]
        if not runs:
            continue
        failed = [r for r in runs if r.get("failed")]
        if failed:
            others.append((name, "FAILED: " + failed[0].get("error_message", "?")))
            continue
        if family["bigo"]:
            first, last = runs[0], runs[-1]
            n_first = last_argument(first["name"])
            n_last = last_argument(last["name"])
            per_first = first["real_time"] / n_first
            per_last = last["real_time"] / n_last
            key, value = ratio_counter(last)
            coefficient = family["bigo"]["real_coefficient"]
            unit = family["bigo"]["time_unit"]
            rms = family["rms"]["rms"] * 100 if family["rms"] else float("nan")
            fits.append((name, n_first, n_last, coefficient, unit, rms, per_last / per_first, key, value))
        else:
            for run in runs:
                counters = [f"{k}={run[k]:.4g}" for k in sorted(run)
                            if (k.startswith("x_") or k.endswith("_ms") or k.endswith("_MB") or "per_body" in k)
                            and isinstance(run[k], (int, float))]
                others.append((run["name"].replace("/manual_time", ""),
                               f"{run['real_time']:.1f} {run['time_unit']}  " + "  ".join(counters)))

    if fits:
        print(f"{'complexity fit (time = c*N)':<40} {'N range':>19} {'c':>12} {'RMS':>6} {'per-N growth':>13}  floor ratio at largest N")
        for name, n_first, n_last, c, unit, rms, growth, key, value in fits:
            ratio = f"{key}={value:.3g}" if key else ""
            print(f"{name:<40} {int(n_first):>9}..{int(n_last):<9} {c:>9.4g} {unit:<2} {rms:>5.0f}% {growth:>12.2f}x  {ratio}")
        print()
    for name, text in others:
        print(f"{name:<40} {text}")


if __name__ == "__main__":
    main(sys.argv[1:])
