#!/usr/bin/python3
"""Checks the structure of an AVI file against the published RIFF layout.

usage: avi_walk.py FILE [--limit BYTES] [--riffs N] [--stream I:COUNT ...] [--handler I:FOURCC]
                        [--palette-changes I:COUNT]

Checks that every list and chunk fits its parent and the file, that idx1 points at the chunks
it names, that the OpenDML super and standard indexes point at their chunks, that the stream
headers' lengths and buffer sizes match the chunks, that every RIFF list stays below the limit,
and the expected counts.  Prints what it found; exits with 1 at the first fault.
"""
import mmap
import struct
import sys


def fail(msg):
    print('FAULT:', msg, file=sys.stderr)
    sys.exit(1)


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


class Walker:
    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        self.riffs = []      # (offset, size, form)
        self.strh = []
        self.strf = []
        self.indx = []
        self.movi = []       # (start of the 'movi' type, end)
        self.idx1 = None
        self.dmlh = None
        self.avih = None
        self.chunks = []     # (offset of header, id, size) of every data chunk in movi lists
        self.ix = []         # (offset of header, id, size)

    def chunks_in(self, start, end, where):
        pos = start
        while pos < end:
            if end - pos < 8:
                fail('%d bytes left over in %s at %d' % (end - pos, where, pos))
            cid, size = self.data[pos:pos + 4], u32(self.data, pos + 4)
            if pos + 8 + size > end:
                fail('chunk %r at %d runs past %s' % (cid, pos, where))
            yield pos, cid, size
            pos += 8 + size + (size & 1)

    def walk(self):
        d = self.data
        pos = 0
        while pos < len(d):
            if d[pos:pos + 4] != b'RIFF':
                fail('no RIFF list at %d' % pos)
            size = u32(d, pos + 4)
            form = d[pos + 8:pos + 12]
            if pos + 8 + size > len(d):
                fail('RIFF list at %d runs past the file' % pos)
            if form != (b'AVI ' if pos == 0 else b'AVIX'):
                fail('RIFF form %r at %d' % (form, pos))
            self.riffs.append((pos, size, form))
            for cpos, cid, csize in self.chunks_in(pos + 12, pos + 8 + size, 'RIFF'):
                self.top_chunk(cpos, cid, csize, pos == 0)
            pos += 8 + size + (size & 1)

    def top_chunk(self, pos, cid, size, first):
        d = self.data
        if cid == b'LIST':
            kind = d[pos + 8:pos + 12]
            if kind == b'hdrl':
                self.header_list(pos + 12, pos + 8 + size)
            elif kind == b'movi':
                self.movi.append((pos + 8, pos + 8 + size))
                self.movi_list(pos + 12, pos + 8 + size)
        elif cid == b'idx1':
            if not first:
                fail('idx1 outside the first RIFF list')
            self.idx1 = (pos + 8, size)

    def header_list(self, start, end):
        d = self.data
        for pos, cid, size in self.chunks_in(start, end, 'hdrl'):
            if cid == b'avih':
                self.avih = struct.unpack_from('<10I', d, pos + 8)
            elif cid == b'LIST' and d[pos + 8:pos + 12] == b'strl':
                h = f = x = None
                for p2, c2, s2 in self.chunks_in(pos + 12, pos + 8 + size, 'strl'):
                    if c2 == b'strh':
                        h = struct.unpack_from('<4s4sIHHIIIIIIII', d, p2 + 8)
                    elif c2 == b'strf':
                        f = d[p2 + 8:p2 + 8 + s2]
                    elif c2 == b'indx':
                        x = d[p2 + 8:p2 + 8 + s2]
                if h is None or f is None:
                    fail('stream list without strh or strf')
                self.strh.append(h)
                self.strf.append(f)
                self.indx.append(x)
            elif cid == b'LIST' and d[pos + 8:pos + 12] == b'odml':
                for p2, c2, s2 in self.chunks_in(pos + 12, pos + 8 + size, 'odml'):
                    if c2 == b'dmlh':
                        self.dmlh = u32(d, p2 + 8)

    def movi_list(self, start, end):
        for pos, cid, size in self.chunks_in(start, end, 'movi'):
            if cid == b'LIST':
                self.movi_list(pos + 12, pos + 8 + size)
            elif cid[:2] == b'ix':
                self.ix.append((pos, cid, size))
            elif cid != b'JUNK':
                self.chunks.append((pos, cid, size))

    def stream_chunks(self, n):
        sid = b'%02x' % n
        return [c for c in self.chunks if c[1][:2] == sid and c[1][2:] != b'pc']

    def check(self, limit):
        d = self.data
        if self.avih is None:
            fail('no avih')
        if self.avih[6] != len(self.strh):
            fail('avih names %d streams, %d found' % (self.avih[6], len(self.strh)))
        for riff in self.riffs:
            if riff[1] + 8 >= limit:
                fail('RIFF list at %d is %d bytes' % (riff[0], riff[1] + 8))
        first_end = self.riffs[0][0] + 8 + self.riffs[0][1]
        first_chunks = [c for c in self.chunks if c[0] < first_end]
        if self.idx1 is None:
            fail('no idx1')
        start, size = self.idx1
        base = self.movi[0][0]
        entries = [struct.unpack_from('<4sIII', d, start + 16 * i) for i in range(size // 16)]
        if len(entries) != len(first_chunks):
            fail('idx1 has %d entries for %d chunks' % (len(entries), len(first_chunks)))
        for (cid, flags, off, length), chunk in zip(entries, first_chunks):
            if (base + off, cid, length) != chunk:
                fail('idx1 entry %r %d %d does not point at its chunk' % (cid, off, length))
        for n, h in enumerate(self.strh):
            chunks = self.stream_chunks(n)
            sample = h[12]
            count = sum(c[2] // sample for c in chunks) if sample else len(chunks)
            if h[9] != count:
                fail('stream %d header length %d, chunks hold %d' % (n, h[9], count))
            if chunks and h[10] < max(c[2] for c in chunks):
                fail('stream %d suggested buffer %d too small' % (n, h[10]))
            if self.indx[n] is not None:
                self.check_odml(n, chunks)
            elif len(self.riffs) > 1:
                fail('stream %d has no indx in a file of %d RIFF lists' % (n, len(self.riffs)))
        if len(self.riffs) > 1:
            video = [h for h in self.strh if h[0] == b'vids']
            if self.dmlh is None or (video and self.dmlh != video[0][9]):
                fail('dmlh total frames %r' % self.dmlh)

    def check_odml(self, n, chunks):
        d, x = self.data, self.indx[n]
        longs, sub, kind, count = struct.unpack_from('<HBBI', x, 0)
        if (longs, kind) != (4, 0):
            fail('stream %d indx is not a super index' % n)
        listed = []
        duration = 0
        for i in range(count):
            off, size, dur = struct.unpack_from('<QII', x, 24 + 16 * i)
            if d[off:off + 2] != b'ix' or u32(d, off + 4) + 8 != size:
                fail('stream %d super index entry %d does not point at an ix chunk' % (n, i))
            duration += dur
            body = d[off + 8:off + size]
            l2, _, k2, c2, cid, base = struct.unpack_from('<HBBI4sQ', body, 0)
            if (l2, k2) != (2, 1):
                fail('stream %d standard index %d is malformed' % (n, i))
            for j in range(c2):
                o, s = struct.unpack_from('<II', body, 24 + 8 * j)
                listed.append((base + o - 8, s & 0x7FFFFFFF))
        sample = self.strh[n][12]
        want = sum(c[2] // sample for c in chunks) if sample else len(chunks)
        if duration != want:
            fail('stream %d super index duration %d, chunks hold %d' % (n, duration, want))
        if listed != [(c[0], c[2]) for c in chunks]:
            fail('stream %d standard indexes do not list its chunks' % n)


def main():
    args = sys.argv[1:]
    w = Walker(args[0])
    w.walk()
    opts = {}
    i = 1
    while i < len(args):
        opts.setdefault(args[i], []).append(args[i + 1])
        i += 2
    limit = int(opts.get('--limit', [str(1 << 30)])[0])
    w.check(limit)
    print('riffs', len(w.riffs))
    for n, h in enumerate(w.strh):
        pcs = len([c for c in w.chunks if c[1] == b'%02xpc' % n])
        print('stream', n, h[0].decode(), h[1].decode(errors='replace'), 'length', h[9],
              'palette-changes', pcs)
    if '--riffs' in opts and int(opts['--riffs'][0]) != len(w.riffs):
        fail('%d RIFF lists' % len(w.riffs))
    for spec in opts.get('--stream', []):
        n, count = map(int, spec.split(':'))
        if w.strh[n][9] != count:
            fail('stream %d has length %d, not %d' % (n, w.strh[n][9], count))
    for spec in opts.get('--handler', []):
        n, fcc = spec.split(':')
        if w.strh[int(n)][1] != fcc.encode().ljust(4):
            fail('stream %s handler %r' % (n, w.strh[int(n)][1]))
    for spec in opts.get('--palette-changes', []):
        n, count = map(int, spec.split(':'))
        pcs = len([c for c in w.chunks if c[1] == b'%02xpc' % n])
        if pcs != count:
            fail('stream %d has %d palette changes' % (n, pcs))


if __name__ == '__main__':
    main()
