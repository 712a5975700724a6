"""The Python module on a large workbook: rows() into a list of lists and to_pandas(),
beside convert() followed by pandas.read_csv, the way to a DataFrame without rows().

    python3 bench/python_rows.py BOOK [REPEAT]     (PYTHONPATH: the built package)

Prints one line a way: the best time of REPEAT runs (default 3) and the records, then
the speed-up of to_pandas over convert() + read_csv (the target is 2x). Without pandas
only rows() is timed.
"""

import io
import sys
import time

import gridwain


def best_of(repeat, work):
    best, result = float("inf"), None
    for _ in range(repeat):
        result = None  # the last run's frame is freed here, not inside the next run's time
        started = time.perf_counter()
        result = work()
        best = min(best, time.perf_counter() - started)
    return best, result


def main():
    book, repeat = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds, rows = best_of(repeat, lambda: list(gridwain.rows(book)))
    print(f"rows() into lists          {seconds:8.3f} s  {len(rows)} records")
    del rows
    try:
        import pandas
    except ImportError:
        print("pandas is not installed: to_pandas and read_csv not timed (Debian: python3-pandas)")
        return
    through_csv, frame = best_of(repeat, lambda: pandas.read_csv(io.StringIO(gridwain.convert(book))))
    print(f"convert() + read_csv       {through_csv:8.3f} s  {len(frame)} records")
    direct, frame = best_of(repeat, lambda: gridwain.to_pandas(book))
    print(f"to_pandas()                {direct:8.3f} s  {len(frame)} records")
    print(f"to_pandas speed-up         {through_csv / direct:8.2f}x (target 2x)")


if __name__ == "__main__":
    main()
