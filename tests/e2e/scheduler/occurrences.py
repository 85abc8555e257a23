# The occurrences of triggers in real time, computed from the zone database:
#   occurrences.py '<json>'
# The json names "zone", "from" and "to" (seconds since 1970) and "triggers",
# each with "type" (1 once, 2 daily, 3 weekly, 4 monthly), "start"
# ("yyyy-mm-ddThh:mm:ss", a trailing "Z" or "+hh:mm" for a zone of its own),
# "weekdays" (0 Sunday) or "days" (of the month), and "interval" and
# "duration" ([days, seconds]; none: until the next base time) in seconds.
# Prints one line per trigger: its occurrences from "from" to "to", blank-separated.
#
# A base time is the start time on each day the trigger's kind gives, from the
# start on; in local time it happens when the clock first shows it, or at the
# change when the clocks skip it. Repetitions follow every interval of real
# time; a duration's days end at the same time of day.
import datetime
import json
import sys
import zoneinfo

spec = json.loads(sys.argv[1])
zone = zoneinfo.ZoneInfo(spec["zone"])
first, last = spec["from"], spec["to"]


def local_moment(wall):
    shown = [int(wall.replace(tzinfo=zone, fold=f).timestamp()) for f in (0, 1)]
    shown = [m for m in shown if datetime.datetime.fromtimestamp(m, zone).replace(tzinfo=None) == wall]
    if shown:
        return min(shown)
    lo, hi = sorted(int(wall.replace(tzinfo=zone, fold=f).timestamp()) for f in (0, 1))
    while lo < hi:  # skipped: the first moment the clock shows a later time
        mid = (lo + hi) // 2
        if datetime.datetime.fromtimestamp(mid, zone).replace(tzinfo=None) > wall:
            hi = mid
        else:
            lo = mid + 1
    return lo


def occurrences(t):
    text = t["start"]
    offset = None
    if text.endswith("Z"):
        text, offset = text[:-1], 0
    elif text[-6] in "+-":
        sign = -1 if text[-6] == "-" else 1
        offset = sign * (int(text[-5:-3]) * 3600 + int(text[-2:]) * 60)
        text = text[:-6]
    start = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S")

    def moment(wall):
        if offset is None:
            return local_moment(wall)
        return int(wall.replace(tzinfo=datetime.timezone(datetime.timedelta(seconds=offset))).timestamp())

    def fires(day):
        if day < start.date():
            return False
        kind = t["type"]
        if kind == 1:
            return day == start.date()
        if kind == 2:
            return True
        if kind == 3:
            return day.isoweekday() % 7 in t["weekdays"]
        return day.day in t["days"]

    walls = []
    day = datetime.datetime.utcfromtimestamp(first).date() - datetime.timedelta(days=3)
    end_day = datetime.datetime.utcfromtimestamp(last).date() + datetime.timedelta(days=3)
    while day <= end_day:
        if fires(day):
            walls.append(datetime.datetime.combine(day, start.time()))
        day += datetime.timedelta(days=1)
    bases = [(w, moment(w)) for w in walls]
    result = set()
    for i, (wall, base) in enumerate(bases):
        if "interval" not in t:
            result.add(base)
            continue
        if "duration" in t:
            days, seconds = t["duration"]
            end = moment(wall + datetime.timedelta(days=days)) + seconds
        else:
            end = bases[i + 1][1] if i + 1 < len(bases) else last + 1
        at = base
        while at < end:
            result.add(at)
            at += t["interval"]
    return sorted(m for m in result if first <= m <= last)


for t in spec["triggers"]:
    print(" ".join(str(m) for m in occurrences(t)))
