#!/usr/bin/env python3
"""The regression gate: runs the frozen corpus's own checker over a
velmora-cli and passes when the cases that fail are exactly those of the
expected-failure list.

    run_golden.py --corpus DIR --cli PATH --expected FILE

The list holds one case a line, its name and the reason it is left failing;
"#" starts a comment. A listed case that passes, or that the corpus does not
hold, fails the gate too, so the list never outlives its reasons. Exit status
77 (a skipped test for CTest) when the corpus is not there.
"""
import argparse
import os
import re
import subprocess
import sys

SKIPPED = 77


def expected_failures(path):
    cases = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, reason = line.partition(" ")
            if not reason.strip():
                sys.exit("%s:%d: %s has no reason" % (path, number, name))
            cases[name] = reason.strip()
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--expected", required=True)
    a = ap.parse_args()

    checker = os.path.join(a.corpus, "check.py")
    if not os.path.isfile(checker):
        print("skipped: no frozen corpus at %s (a checkout without it)" % a.corpus)
        return SKIPPED
    listed = expected_failures(a.expected)

    run = subprocess.run([sys.executable, checker, "--cli", a.cli], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    report = run.stdout
    summary = re.search(r"^(\d+) passed, (\d+) failed$", report, re.MULTILINE)
    if not summary:
        print(report)
        print("the corpus's checker ended without its summary (exit status %d)" % run.returncode)
        return 1
    failed = set(re.findall(r"^FAIL ([^:\s]+):", report, re.MULTILINE))
    known = set(os.listdir(os.path.join(a.corpus, "cases")))

    problems = []
    for name in sorted(failed - set(listed)):
        problems.append("%s fails and is not on the expected-failure list" % name)
    for name in sorted(set(listed) - failed):
        where = "passes" if name in known else "is not in the corpus"
        problems.append("%s %s: take it off the expected-failure list (%s)" %
                        (name, where, listed[name]))

    # The checker's own lines for the failures nobody expected.
    for block in re.split(r"^(?=FAIL )", report, flags=re.MULTILINE):
        name = re.match(r"FAIL ([^:\s]+):", block)
        if name and name.group(1) not in listed:
            print(block.rstrip())
    for name in sorted(failed & set(listed)):
        print("expected failure %s: %s" % (name, listed[name]))
    print(summary.group(0))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
