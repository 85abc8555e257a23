# Prints the next fire times of crontab time fields as croniter computes them:
#   cron_times.py "<base yyyy-mm-dd hh:mm:ss>" <count> "<fields>" ...
# one block per expression, headed "#<fields>".
import datetime
import sys

from croniter import croniter

base = datetime.datetime.strptime(sys.argv[1], "%Y-%m-%d %H:%M:%S")
count = int(sys.argv[2])
for spec in sys.argv[3:]:
    print("#" + spec)
    times = croniter(spec, base)
    for _ in range(count):
        print(times.get_next(datetime.datetime).strftime("%Y-%m-%d %H:%M:%S"))
