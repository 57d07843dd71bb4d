#!/usr/bin/python3
"""The yardstick of engine_broadcast_bench: the same personalised messages rendered from the same
member rows with Python's standard email package (as render_messages.py renders them) and sent
with smtplib over one kept connection, without pauses.

Usage: smtp_broadcast.py ROWS HOST PORT REPORT_FILE
ROWS holds one member a line, tab-separated: name, address, then the ten field values. The CPU
seconds per message of rendering and sending are written to REPORT_FILE.
"""

import os
import smtplib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_messages import FIELDS, render  # noqa: E402


def main():
    rows_path, host, port, report_file = sys.argv[1:5]
    count = 0
    start = time.process_time()
    with open(rows_path, encoding="utf-8") as rows, smtplib.SMTP(host, int(port)) as smtp:
        for line in rows:
            name, address, *values = line.rstrip("\n").split("\t")
            data = render(name, address, dict(zip(FIELDS, values)))
            smtp.sendmail("list@example.org", [address], data)
            count += 1
    with open(report_file, "w", encoding="utf-8") as report:
        report.write(f"{(time.process_time() - start) / max(count, 1)}\n")


if __name__ == "__main__":
    main()
