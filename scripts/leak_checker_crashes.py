#!/usr/bin/env python3
"""Tells whether every failed test of a CTest JUnit report failed only
because the leak checker itself crashed at the program's exit (its tracer
thread taking a signal while it stops the threads), after all of its test
cases passed. Such a crash says nothing about the program; the tests are
then run again. Prints the count of tests and of such failures; exits 0
when every failure is of that kind, 1 otherwise."""
import sys
import xml.etree.ElementTree as ET

CRASH = "LeakSanitizer has encountered a fatal error"


def only_the_checker_crashed(case):
    out = case.findtext("system-out") or ""
    return CRASH in out and "[  PASSED  ]" in out and "[  FAILED  ]" not in out and "ERROR: " not in out


def main(path):
    cases = ET.parse(path).getroot().findall("testcase")
    failed = [c for c in cases if c.get("status") == "fail"]
    crashed = [c for c in failed if only_the_checker_crashed(c)]
    print(len(cases), len(crashed))
    return 0 if failed and len(crashed) == len(failed) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
