#!/usr/bin/env python3
"""Remakes the seeds of fuzz_schedule: recordings of a few seconds built packet
by packet (PCR and MPEG-2 video on PID 0x100, a TOT or TDT and EIT p/f of
service 1), each large and SI-dense enough that the search grows its
stretches many times, and one for each kind of schedule that must give no
cut. The first byte of a seed is the target's control byte (0: automatic
text, PID 0x100, 188-byte units, MPEG-2 video).

Usage: fuzz/make_schedule_seeds.py [OUT_DIR]   (default fuzz/corpus/fuzz_schedule)
"""
import os
import sys

MJD = 60379            # 2024-03-10
CLOCK = 20 * 3600      # the broadcast clock at the first PCR
UNITS_PER_SECOND = 340  # packets per second of PCR time: 64 KB/s


def crc32(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def bcd(v):
    return ((v // 10) << 4) | (v % 10)


def si_time(mjd, seconds):
    return bytes([mjd >> 8, mjd & 0xFF, bcd(seconds // 3600), bcd(seconds // 60 % 60), bcd(seconds % 60)])


def close(section, flags):
    length = len(section) - 3 + 4
    section[1] = flags | (length >> 8)
    section[2] = length & 0xFF
    return bytes(section) + crc32(bytes(section)).to_bytes(4, 'big')


def clock_section(tot, mjd, seconds):
    s = bytearray([0x73 if tot else 0x70, 0, 0]) + si_time(mjd, seconds)
    if not tot:
        s[1], s[2] = 0x70, 5
        return bytes(s)
    return close(s + bytes([0xF0, 0x00]), 0x70)


def eit(service, number, event_id, start, duration, name):
    s = bytearray([0x4E, 0, 0, service >> 8, service & 0xFF, 0xC1, number, 1, 0, 4, 0x20, 0xFA, 1, 0x4E])
    s += bytes([event_id >> 8, event_id & 0xFF]) + start + duration
    d = bytes([0x4D, 5 + len(name)]) + b'fre' + bytes([len(name)]) + name + b'\x00'
    s += bytes([0x80 | (len(d) >> 8), len(d) & 0xFF]) + d
    return close(s, 0xF0)


def duration(seconds):
    return bytes([bcd(seconds // 3600), bcd(seconds // 60 % 60), bcd(seconds % 60)])


class Stream:
    def __init__(self):
        self.out = bytearray()
        self.cc = {}

    def packet(self, pid, payload, start=False, adaptation=b''):
        cc = self.cc.get(pid, 0)
        self.cc[pid] = (cc + 1) & 15
        control = (0x30 if adaptation else 0x10)
        head = bytes([0x47, (0x40 if start else 0) | (pid >> 8), pid & 0xFF, control | cc])
        room = 184 - (len(adaptation) + 1 if adaptation else 0)
        body = payload[:room] + b'\xFF' * (room - len(payload[:room]))
        af = bytes([len(adaptation)]) + adaptation if adaptation else b''
        self.out += head + af + body

    def sections(self, pid, sections):
        data = b''.join(sections)
        first = True
        while data or first:
            chunk = (b'\x00' + data[:183]) if first else data[:184]
            data = data[183:] if first else data[184:]
            self.packet(pid, chunk, start=first)
            first = False

    def pcr(self, base):
        af = bytes([0x10]) + bytes([(base >> 25) & 0xFF, (base >> 17) & 0xFF, (base >> 9) & 0xFF, (base >> 1) & 0xFF,
                                    ((base & 1) << 7) | 0x7E, 0])
        self.packet(0x100, b'\x00' * 0, adaptation=af)

    def picture(self, pts, sequence_header):
        p = bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE), (pts >> 7) & 0xFF,
                   0x01 | ((pts << 1) & 0xFE)])
        es = (b'\x00\x00\x01\xB3\x14\x00\xF0\x13\xFF\xFF\xE0\x18' if sequence_header else b'') + b'\x00\x00\x01\x00'
        self.packet(0x100, b'\x00\x00\x01\xE0\x00\x00\x80\x80\x05' + p + es, start=True)


def recording(seconds=5, start=1, length=2, tdt_every=0, other_eit_every=0, present_start=None,
              present_duration=None, clock_back_from=None, lead_in_units=None, clock_mjd=MJD, tot=True):
    """`seconds` of stream; the programme (event 2) on air from `start` for
    `length` seconds after CLOCK, announced as present from then on.
    present_start/present_duration replace its start_time and duration
    bytes; lead_in_units packs the first half of the programme's lead-in
    denser (a higher bitrate)."""
    s = Stream()
    first_pcr = 90000
    second = 0
    while second < seconds:
        per_second = lead_in_units if (lead_in_units and second < start) else UNITS_PER_SECOND
        for k in range(per_second):
            t = first_pcr + second * 90000 + k * 90000 // per_second
            at = second + k / per_second
            if k % 34 == 0:
                s.pcr(t)
            if k % (per_second // 2) == 0:
                s.picture(t + 9000, True)
            elif k % 17 == 0:
                s.picture(t + 9000, False)
            else:
                s.packet(0x100, b'\x55' * 184)
            whole = CLOCK + second - (3600 if clock_back_from is not None and second >= clock_back_from else 0)
            if k == 1 or (tdt_every and k % tdt_every == 0):
                s.sections(0x14, [clock_section(tot and k == 1, clock_mjd, whole)])
            if k == 3:
                on = at >= start
                programme_start = present_start or si_time(MJD, CLOCK + start)
                programme_length = present_duration or duration(length)
                before = eit(1, 0, 1, si_time(MJD, CLOCK - 600), duration(600 + start), b'Avant')
                programme = eit(1, 0 if on else 1, 2, programme_start, programme_length, b'Programme')
                after = eit(1, 1, 3, si_time(MJD, CLOCK + start + length), duration(600), b'Apres')
                s.sections(0x12, [programme, after] if on else [before, programme])
            if other_eit_every and k % other_eit_every == 0:
                s.sections(0x12, [eit(2, 0, 9, si_time(MJD, CLOCK), duration(60), b'x' * 200)])
        second += 1
    return b'\x00' + bytes(s.out)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'fuzz_schedule')
    os.makedirs(out, exist_ok=True)
    seeds = {
        'dense-tdt': recording(tdt_every=2),
        'other-service-eit': recording(other_eit_every=1),
        'invalid-bcd-present': recording(present_start=si_time(MJD, CLOCK + 1)[:4] + b'\x1A'),
        'hour-25-present': recording(present_start=si_time(MJD, CLOCK + 1)[:2] + b'\x25\x00\x01'),
        'bad-duration': recording(present_duration=b'\x00\x6A\x00'),
        'dated-1858': recording(present_start=si_time(0, CLOCK + 1)),
        'clock-back-an-hour': recording(clock_back_from=3),
        'lead-in-higher-bitrate': recording(seconds=6, start=2, length=4, lead_in_units=UNITS_PER_SECOND * 4),
        'end-past-2038': recording(present_start=si_time(0xFFFF, CLOCK + 1), present_duration=duration(4 * 3600 + 60),
                                   clock_mjd=0xFFFF),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, 'seed-' + name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
