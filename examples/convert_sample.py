"""Lists a workbook's sheets with the Python module, then prints each visible one as CSV.

    PYTHONPATH=build/python/site python3 examples/convert_sample.py examples/sample.xlsx
"""
import sys

import gridwain


def main(path: str) -> int:
    try:
        for sheet in gridwain.sheets(path):
            print(f"# {sheet.number} {sheet.name} ({sheet.state})")
            if sheet.state == "visible":
                print(gridwain.convert(path, sheet.number, delimiter=";", ignoreempty=True), end="")
    except gridwain.Error as error:
        print(f"convert_sample.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
