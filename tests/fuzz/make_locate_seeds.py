#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_locate_streams (corpus/locate_streams/).

Each seed is spelt in the decoder's terms (see locate_streams_fuzzer.cpp): table indices for
statuses, sizes, formats and so on, in the order the decoder reads them.
"""
import os

OK, FAILED, NOTHING = 0, 6, 7          # kStatuses
D0, D160, D240, D320, D480, D640 = 0, 2, 3, 4, 5, 6  # kDimensions
DEPTH, DEPTH_OTHER, COLOUR, COLOUR_A, BGRA, END = 0, 1, 3, 4, 5, 7  # kFormats
T_DEPTH, T_COLOUR = 0, 1               # kImageTypes
VIDEO, AUDIO = 0, 3                    # kInterfaces


def stream(kind, profiles, interface=VIDEO, create=OK, set_profile=OK, current=OK):
    out = [interface, kind, create, set_profile, current, len(profiles)]
    for w, h, f in profiles:
        out += [w, h, f]
    return out


def device(streams, name=0, create=OK, properties=()):
    out = [name, 0, create, OK, len(properties)]
    for label, value in properties:
        out += [label, value]
    out.append(len(streams))
    for s in streams:
        out += s
    return out


def module(devices, create=OK):
    out = [0, 0, create, len(devices)]
    for d in devices:
        out += d
    return out


def runtime(modules):
    out = [0, OK, len(modules)]
    for m in modules:
        out += m
    return out


def filters(name=None, sizes=()):
    out = [0, name] if name is not None else [1]
    out.append(len(sizes))
    for t, w, h in sizes:
        out += [t, w, h]
    return out


def search(sets):
    out = [len(sets)]
    for requests, labels in sets:
        for f, minw, minh, maxw, maxh in requests:
            out += [f, minw, minh, maxw, maxh]
        if len(requests) < 4:
            out.append(END)
        out.append(len(labels))
        out += labels
    return out


def seed(rt, flt, searches):
    out = rt + flt + [len(searches) - 1]
    for s in searches:
        out += search(s)
    return bytes(out)


viewer = [([(DEPTH, D320, D240, D320, D240), (COLOUR, D640, D480, D640, D480)], [])]
camera = device([stream(T_DEPTH, [(D320, D240, DEPTH_OTHER), (D320, D240, DEPTH)]),
                 stream(T_COLOUR, [(D640, D480, COLOUR_A), (D640, D480, COLOUR),
                                   (D640, D480, BGRA)])],
                properties=[(0, 7)])
seeds = {
    "viewer_requests": seed(runtime([module([camera])]), filters(), [viewer]),
    "second_module_serves": seed(
        runtime([module([camera], create=FAILED),
                 module([device([stream(T_COLOUR, [(D640, D480, COLOUR)])]), camera])]),
        filters(), [viewer]),
    "repeated_search": seed(
        runtime([module([camera])]), filters(),
        [viewer, [([(DEPTH, D0, D0, D0, D0)], [0, 3])]]),
    "size_and_name_filter": seed(
        runtime([module([device([stream(T_DEPTH, [(D160, D0, DEPTH)])], name=1), camera])]),
        filters(name=0, sizes=[(T_DEPTH, D320, D240)]), [viewer]),
    "nothing_serves": seed(
        runtime([module([device([stream(T_DEPTH, [(D320, D240, DEPTH)], set_profile=FAILED),
                                 stream(T_DEPTH, [(D320, D240, DEPTH)], interface=AUDIO)])])]),
        filters(), [viewer]),
    "two_request_sets": seed(
        runtime([module([camera])]), filters(),
        [[([(DEPTH, D160, D160, D640, D480)], [1]), ([(COLOUR, D0, D0, D640, D480)], [])]]),
}
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "locate_streams")
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
