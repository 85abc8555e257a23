# The moments a cron daemon starts crontab lines at, in a time zone:
#   cron_ticks.py <zone> <from> <to> "<fields>" ... [-- "<fields>" ...] ...
# <from> and <to> are seconds since 1970. For each group of lines (groups
# parted by "--") prints "#" and then, one a line, the moments (whole minutes
# of real time from <from> to <to>) at which one of its lines fires, as a
# daemon that wakes every minute and matches the local time: a time the clocks
# skip is never seen, and where they go back the second pass runs only lines
# whose minute or hour field starts with "*" (as Vixie cron does).
import datetime
import sys
import zoneinfo

from croniter import croniter

zone = zoneinfo.ZoneInfo(sys.argv[1])
start, end = int(sys.argv[2]), int(sys.argv[3])
groups = [[]]
for arg in sys.argv[4:]:
    if arg == "--":
        groups.append([])
    else:
        groups[-1].append(arg)
minutes = []
for m in range(start - start % 60, end + 1, 60):
    local = datetime.datetime.fromtimestamp(m, zone)
    minutes.append((m, local.replace(tzinfo=None), local.fold == 1))
for lines in groups:
    print("#")
    wild = [line.split()[0].startswith("*") or line.split()[1].startswith("*") for line in lines]
    for m, naive, second in minutes:
        if any(croniter.match(line, naive) and (w or not second) for line, w in zip(lines, wild)):
            print(m)
