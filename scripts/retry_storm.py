#!/usr/bin/env python3
"""What a download server sees when it falls over and comes back, with the installer's retries
waiting not at all, waiting with a capped exponential backoff, and waiting with the same backoff
with full jitter (what the installer does).

The scene: the download server is down from t = 0 s to t = 60 s. 100,000 installers meet the
outage: 40,000 are downloading when it begins (their transfers break within the same tenth of a
second) and 60,000 more start during it (1,000 a second). After it new installers keep coming at
1,000 a second. Back up, the server answers at most 3,000 requests a second; a request beyond that
fails as one in the outage does. Every installer makes at most ten attempts (the first and nine
retries), a failed attempt takes 50 ms, and the waits between attempts follow the policy: before
retry k the ceiling is min(6 s, 0.5 s * 2^k), the waits of one installer add up to 30 s at most.

    scripts/retry_storm.py [--out docs/retry-storm.svg] [--table docs/RETRY_STORM.md] [--seed 1]

Writes the plot (requests a second the server receives, per quarter second) as SVG and a page with
it and a table of the figures as Markdown; needs nothing beyond Python's standard library.
"""
import argparse
import heapq
import math
import random

OUTAGE_END = 60.0
IN_FLIGHT = 40_000
DURING_RATE = 1_000      # installers starting each second, during and after the outage
CAPACITY = 3_000         # requests a second the server answers once it is back
ATTEMPTS = 10
FAILED_ATTEMPT = 0.05    # seconds a failed attempt takes
BASE, CAP, BUDGET = 0.5, 6.0, 30.0
END = 120.0
BIN = 0.25


def ceiling(retry):
    return min(CAP, BASE * 2 ** retry)


POLICIES = {
    "immediate": lambda retry, rng: 0.0,
    "backoff": lambda retry, rng: ceiling(retry),
    "jitter": lambda retry, rng: rng.random() * ceiling(retry),
}
LABELS = {
    "immediate": "no wait (ten attempts at once)",
    "backoff": "capped exponential backoff, no jitter",
    "jitter": "capped exponential backoff, full jitter",
}
COLOURS = {"immediate": "#c0392b", "backoff": "#e67e22", "jitter": "#2471a3"}


def simulate(policy, seed):
    rng = random.Random(seed)
    wait = POLICIES[policy]
    events = []  # (time, client, attempt, waited so far)
    client = 0
    for _ in range(IN_FLIGHT):
        heapq.heappush(events, (rng.random() * 0.1, client, 0, 0.0))
        client += 1
    for _ in range(int(DURING_RATE * END)):
        heapq.heappush(events, (rng.random() * END, client, 0, 0.0))
        client += 1
    bins = [0] * int(END / BIN)
    served = {}
    outcome = {"requests": 0}
    met_outage = set()
    served_clients = set()
    while events:
        t, who, attempt, waited = heapq.heappop(events)
        if t >= END:
            continue
        bins[int(t / BIN)] += 1
        outcome["requests"] += 1
        second = int(t)
        if t >= OUTAGE_END and served.get(second, 0) < CAPACITY:
            served[second] = served.get(second, 0) + 1
            served_clients.add(who)
            continue
        if t < OUTAGE_END:
            met_outage.add(who)
        if attempt + 1 >= ATTEMPTS:
            continue
        delay = min(wait(attempt, rng), BUDGET - waited)
        heapq.heappush(events, (t + FAILED_ATTEMPT + delay, who, attempt + 1, waited + delay))
    outcome["met the outage"] = len(met_outage)
    outcome["served after the outage"] = len(met_outage & served_clients)
    rates = [count / BIN for count in bins]
    # The breaking transfers themselves (the first quarter second) are the same for every policy.
    outcome["peak during"] = max(rates[1: int(OUTAGE_END / BIN)])
    outcome["peak after"] = max(rates[int(OUTAGE_END / BIN):])
    outcome["overloaded seconds"] = sum(
        1 for second in range(int(OUTAGE_END), int(END)) if sum(bins[int(second / BIN): int((second + 1) / BIN)]) > CAPACITY)
    return rates, outcome


def svg(results, path):
    width, height = 900, 480
    left, right, top, bottom = 80, 20, 50, 110
    plot_w, plot_h = width - left - right, height - top - bottom
    low, high = 2.0, 7.0  # log10 of requests a second

    def x(t):
        return left + plot_w * t / END

    def y(rate):
        value = math.log10(max(rate, 10 ** low))
        return top + plot_h * (1 - (min(value, high) - low) / (high - low))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="DejaVu Sans, sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{width / 2}" y="22" text-anchor="middle" font-size="15">Requests a second at the download '
           f'server: 100,000 installers meet a 60 s outage</text>',
           f'<rect x="{x(0)}" y="{top}" width="{x(OUTAGE_END) - x(0)}" height="{plot_h}" fill="#eeeeee"/>',
           f'<text x="{x(OUTAGE_END / 2)}" y="{top + 16}" text-anchor="middle" fill="#666">server down</text>']
    for power in range(int(low), int(high) + 1):
        out.append(f'<line x1="{left}" x2="{left + plot_w}" y1="{y(10 ** power)}" y2="{y(10 ** power)}" '
                   f'stroke="#dddddd"/>')
        out.append(f'<text x="{left - 8}" y="{y(10 ** power) + 4}" text-anchor="end">{10 ** power:,}</text>')
    for second in range(0, int(END) + 1, 10):
        out.append(f'<text x="{x(second)}" y="{top + plot_h + 18}" text-anchor="middle">{second}</text>')
    out.append(f'<text x="{left + plot_w / 2}" y="{top + plot_h + 38}" text-anchor="middle">seconds</text>')
    out.append(f'<line x1="{x(OUTAGE_END)}" x2="{x(END)}" y1="{y(CAPACITY)}" y2="{y(CAPACITY)}" stroke="black" '
               f'stroke-dasharray="5,4"/>')
    out.append(f'<text x="{x(END) - 4}" y="{y(CAPACITY) - 6}" text-anchor="end">capacity once back: '
               f'{CAPACITY:,}/s</text>')
    for policy, (rates, _) in results.items():
        points = " ".join(f"{x((i + 0.5) * BIN):.1f},{y(rate):.1f}" for i, rate in enumerate(rates))
        out.append(f'<polyline fill="none" stroke="{COLOURS[policy]}" stroke-width="1.4" points="{points}"/>')
    out.append(f'<rect x="{left}" y="{top}" width="{plot_w}" height="{plot_h}" fill="none" stroke="black"/>')
    for row, policy in enumerate(results):
        legend_y = top + plot_h + 60 + row * 16
        out.append(f'<line x1="{left}" x2="{left + 30}" y1="{legend_y - 4}" y2="{legend_y - 4}" '
                   f'stroke="{COLOURS[policy]}" stroke-width="3"/>')
        out.append(f'<text x="{left + 38}" y="{legend_y}">{LABELS[policy]}</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def table(results, path, seed):
    lines = ["| retries | peak requests/s of the retries in the outage | peak requests/s once back "
             "| seconds over capacity once back | requests in all | installers that met the outage "
             "| of them served once the server was back |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for policy, (_, o) in results.items():
        lines.append(f"| {LABELS[policy]} | {o['peak during']:,.0f} | {o['peak after']:,.0f} | "
                     f"{o['overloaded seconds']} | {o['requests']:,} | {o['met the outage']:,} | "
                     f"{o['served after the outage']:,} |")
    with open(path, "w") as f:
        f.write(f"""<!-- written by scripts/retry_storm.py --seed {seed}; run it again rather than editing -->
# Retries after a failed download: what the server sees

The download server is down from 0 s to 60 s. 100,000 installers meet the outage: 40,000 are
downloading when it begins (their transfers break at the same moment) and 60,000 more start
during it (1,000 a second, which goes on afterwards). Back up, the server answers 3,000 requests a
second; more fail like the outage. Each installer makes ten attempts at most, and between them
waits as its policy says: not at all, a capped exponential backoff (0.5 s
doubling up to 6 s, 30 s in all at most), or the same backoff with full jitter, a wait drawn
evenly from zero to that ceiling (what the installer does).

![requests a second at the download server](retry-storm.svg)

{chr(10).join(lines)}

Without waits every installer that meets the outage fails within a second, sending its ten
requests at once. The plain backoff sends the 40,000 broken transfers back in step, a wave at each
doubling, and once the server is back its rejected requests return in step again. Full jitter
spreads the same retries out: no waves, and the server is over its capacity for a shorter time
after it comes back. Its waits are half as long on average, so fewer installers are still trying
when the server returns; the bound of 30 s keeps a failure from keeping any user waiting longer.
""")
    print("\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default="docs/retry-storm.svg")
    parser.add_argument("--table", default="docs/RETRY_STORM.md")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    results = {policy: simulate(policy, args.seed) for policy in POLICIES}
    svg(results, args.out)
    table(results, args.table, args.seed)


if __name__ == "__main__":
    main()
