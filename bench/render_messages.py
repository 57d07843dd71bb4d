#!/usr/bin/python3
"""The yardstick of job_scheduler_bench: the same personalised messages rendered from the same
member rows with Python's standard email package, one .eml file each.

Usage: render_messages.py ROWS OUT_FOLDER SECONDS_FILE
ROWS holds one member a line, tab-separated: name, address, then the ten field values. The seconds
spent rendering and writing are written to SECONDS_FILE.
"""

import email.message
import email.policy
import email.utils
import os
import sys
import time

FIELDS = ["City", "Country", "Company", "Plan", "Since", "Score", "Phone", "Street", "Zip",
          "Referrer"]


def body_of(name, address, values):
    lines = [f"Dear {name},", "",
             f"this month's news for our members in {values['City']}, {values['Country']}.", ""]
    lines += [f"{field}: {values[field]}" for field in FIELDS]
    lines += ["", f"Your address on file: {address}", ""]
    lines += ["A paragraph of the newsletter that every member reads in the same words, "
              f"line {line}." for line in range(12)]
    return "\n".join(lines) + "\n"


def render(name, address, values):
    message = email.message.EmailMessage()
    message["From"] = "Bench List <list@example.org>"
    message["To"] = email.utils.formataddr((name, address))
    message["Subject"] = f"News for {name.split()[0]} in {values['City']}"
    message["Date"] = email.utils.formatdate(localtime=True)
    message["X-Mailer"] = "render_messages.py"
    message["X-Loop"] = "list@example.org"
    message.set_content(body_of(name, address, values))
    return message.as_bytes(policy=email.policy.SMTP)


def main():
    rows_path, out_folder, seconds_file = sys.argv[1:4]
    start = time.perf_counter()
    with open(rows_path, encoding="utf-8") as rows:
        for index, line in enumerate(rows):
            name, address, *values = line.rstrip("\n").split("\t")
            data = render(name, address, dict(zip(FIELDS, values)))
            with open(os.path.join(out_folder, f"{index}.eml"), "wb") as out:
                out.write(data)
    with open(seconds_file, "w", encoding="utf-8") as report:
        report.write(f"{time.perf_counter() - start}\n")


if __name__ == "__main__":
    main()
