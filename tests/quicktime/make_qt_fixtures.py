#!/usr/bin/python3
"""QuickTime movies written from the published atom layout, with what a reader must get back.

usage: make_qt_fixtures.py DIR
    tree.mov is raw24.mov with an ftyp brand of 'isom', for tools that refuse QuickTime brands.
    For each other movie NAME.mov writes NAME.info (what the readers report, one 'key values'
    line each: size, frame count, rate, sound format and length), NAME.frames (every frame as top-down blue, green, red, alpha
    rows, stepped through the movie's duration in frame-count steps, each the sample shown at
    its time; nothing shown is black) and NAME.pcm (the sound along the movie's time line as
    unsigned 8-bit or little-endian signed 16-bit samples, silence in a lead-in).
"""
import io
import math
import os
import struct
import sys
import zlib

from PIL import Image


def atom(kind, *parts):
    body = b''.join(parts)
    return struct.pack('>I4s', 8 + len(body), kind.encode('latin-1')) + body


def atom64(kind, body):
    return struct.pack('>I4sQ', 1, kind.encode('latin-1'), 16 + len(body)) + body


def full(version=0, flags=0):
    return struct.pack('>I', version << 24 | flags)


MATRIX = struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def video_description(fmt, width, height, depth, palette=None):
    body = struct.pack('>6xH', 1) + struct.pack('>HHIII', 0, 0, 0, 0, 512)
    body += struct.pack('>HHIIIH', width, height, 72 << 16, 72 << 16, 0, 1) + bytes(32)
    if palette is None:
        body += struct.pack('>hh', depth, -1)
    else:
        body += struct.pack('>hh', depth, 0) + struct.pack('>IHH', 0, 0, len(palette) - 1)
        for i, (r, g, b) in enumerate(palette):
            body += struct.pack('>HHHH', i, r * 257, g * 257, b * 257)
    return struct.pack('>I4s', 4 + 4 + len(body), fmt.encode('latin-1')) + body


def sound_description(fmt, channels, bits, rate, version=0, little=False):
    body = struct.pack('>6xH', 1) + struct.pack('>HHI', version, 0, 0)
    body += struct.pack('>HHhHI', channels, bits, 0, 0, rate << 16)
    if version == 1:
        body += struct.pack('>IIII', 1, bits // 8, channels * bits // 8, bits // 8)
        if little:
            body += atom('wave', atom('frma', fmt.encode('latin-1')), atom('enda', struct.pack('>H', 1)),
                         struct.pack('>I', 0) * 2)
    return struct.pack('>I4s', 8 + len(body), fmt.encode('latin-1')) + body


class Track:
    def __init__(self, handler, description, samples, durations, scale, per_chunk=1, width=0, height=0,
                 edit=None, sound_frames=None):
        self.handler, self.description, self.samples = handler, description, samples
        self.durations, self.scale, self.per_chunk = durations, scale, per_chunk
        self.width, self.height, self.edit = width, height, edit
        self.sound_frames = sound_frames  # sound: bytes per sample frame (one table sample each)


def chunks_of(track):
    """The track's samples grouped into chunks: lists of sample indices."""
    n = len(track.samples)
    return [list(range(i, min(n, i + track.per_chunk))) for i in range(0, n, track.per_chunk)]


def stbl(track, offsets, wide):
    durations = track.durations
    runs = []
    for d in durations:
        if runs and runs[-1][1] == d:
            runs[-1][0] += 1
        else:
            runs.append([1, d])
    stts = atom('stts', full(), struct.pack('>I', len(runs)), b''.join(struct.pack('>II', c, d) for c, d in runs))
    chunks = chunks_of(track)
    stsc_entries, last = [], None
    for i, c in enumerate(chunks):
        if len(c) != last:
            stsc_entries.append(struct.pack('>III', i + 1, len(c), 1))
            last = len(c)
    stsc = atom('stsc', full(), struct.pack('>I', len(stsc_entries)), b''.join(stsc_entries))
    if track.sound_frames:
        stsz = atom('stsz', full(), struct.pack('>II', 1, len(track.samples)))
    else:
        stsz = atom('stsz', full(), struct.pack('>II', 0, len(track.samples)),
                    b''.join(struct.pack('>I', len(s)) for s in track.samples))
    if wide:
        stco = atom('co64', full(), struct.pack('>I', len(offsets)), b''.join(struct.pack('>Q', o) for o in offsets))
    else:
        stco = atom('stco', full(), struct.pack('>I', len(offsets)), b''.join(struct.pack('>I', o) for o in offsets))
    stsd = atom('stsd', full(), struct.pack('>I', 1), track.description)
    return atom('stbl', stsd, stts, stsc, stsz, stco)


def trak(track, index, movie_scale, movie_duration, offsets, wide):
    media_duration = sum(track.durations)
    tkhd = atom('tkhd', full(0, 15), struct.pack('>IIII', 0, 0, index, 0), struct.pack('>I', movie_duration),
                bytes(8), struct.pack('>hhhH', 0, 0, 0x100 if track.handler == 'soun' else 0, 0), MATRIX,
                struct.pack('>II', track.width << 16, track.height << 16))
    parts = [tkhd]
    if track.edit:
        lead_in, media_time, duration = track.edit
        entries = []
        if lead_in:
            entries.append(struct.pack('>IiI', lead_in, -1, 0x10000))
        entries.append(struct.pack('>IiI', duration, media_time, 0x10000))
        parts.append(atom('edts', atom('elst', full(), struct.pack('>I', len(entries)), *entries)))
    mdhd = atom('mdhd', full(), struct.pack('>IIIIHH', 0, 0, track.scale, media_duration, 0, 0))
    hdlr = atom('hdlr', full(), b'mhlr', track.handler.encode('latin-1'), bytes(12), b'\x00')
    header = atom('smhd', full(), bytes(4)) if track.handler == 'soun' else atom('vmhd', full(0, 1), bytes(8))
    dinf = atom('dinf', atom('dref', full(), struct.pack('>I', 1), atom('alis', full(0, 1))))
    minf = atom('minf', header, dinf, stbl(track, offsets, wide))
    parts.append(atom('mdia', mdhd, hdlr, minf))
    return atom('trak', *parts)


def write_movie(path, tracks, scale, duration, compressed=False, wide=False, large_mdat=False, brand=b'qt  '):
    ftyp = atom('ftyp', brand, struct.pack('>I', 0x200), brand)
    data, places = b'', []
    for t in tracks:
        offsets = []
        for c in chunks_of(t):
            offsets.append(len(data))
            data += b''.join(t.samples[i] for i in c)
        places.append(offsets)
    header = 16 if large_mdat else 8
    mdat = atom64('mdat', data) if large_mdat else atom('mdat', data)
    base = len(ftyp) + header
    mvhd = atom('mvhd', full(), struct.pack('>IIIIIH', 0, 0, scale, duration, 0x10000, 0x100), bytes(10), MATRIX,
                bytes(24), struct.pack('>I', len(tracks) + 1))
    traks = [trak(t, i + 1, scale, duration, [o + base for o in places[i]], wide) for i, t in enumerate(tracks)]
    moov = atom('moov', mvhd, *traks)
    if compressed:
        packed = zlib.compress(moov)
        moov = atom('moov', atom('cmov', atom('dcom', b'zlib'), atom('cmvd', struct.pack('>I', len(moov)), packed)))
    with open(path, 'wb') as f:
        f.write(ftyp + mdat + moov)


# ---- what the readers must give -------------------------------------------------------------

def bgra_of(rgba_rows):
    return b''.join(bytes((p[2], p[1], p[0], p[3])) for row in rgba_rows for p in row)


def shown_sample(track, scale, t):
    """The sample shown at movie time t, or None."""
    lead_in, media_time, edit_duration = track.edit or (0, 0, 0)
    if t < lead_in or (edit_duration and t - lead_in >= edit_duration):
        return None
    media = media_time + (t - lead_in) * track.scale // scale
    start = 0
    for i, d in enumerate(track.durations):
        if media < start + d:
            return i
        start += d
    return None


def expected_frames(track, pictures, scale, duration, count, blank):
    out = b''
    for k in range(count):
        s = shown_sample(track, scale, k * duration // count)
        out += blank if s is None else pictures[s]
    return out


def expected_sound(track, pcm_frames, scale, duration, rate, silence):
    """pcm_frames: the delivered form of each media sample frame."""
    lead_in, media_time, edit_duration = track.edit or (0, 0, 0)
    lead = lead_in * rate // scale
    start = media_time * rate // track.scale
    shown = max(0, len(pcm_frames) - start)
    if edit_duration:
        shown = min(shown, edit_duration * rate // scale)
    end = min(lead + shown, duration * rate // scale)
    frames = [silence] * lead + pcm_frames[start:start + shown]
    return b''.join(frames[:end])


def reduced(num, den):
    g = math.gcd(num, den)
    return num // g, den // g


def picture(width, height, seed, alpha=False):
    return [[((x * 37 + seed * 50) % 256, (y * 61 + x * 3 + seed * 20) % 256, (x * y + seed * 90) % 256,
              (x * 40 + y * 9 + seed) % 256 if alpha else 255) for x in range(width)] for y in range(height)]


def raw_sample(rows, depth, pad=0):
    out = b''
    for row in rows:
        if depth == 24:
            line = b''.join(bytes((r, g, b)) for r, g, b, a in row)
        elif depth == 32:
            line = b''.join(bytes((a, r, g, b)) for r, g, b, a in row)
        elif depth == 16:
            line = b''.join(struct.pack('>H', (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) for r, g, b, a in row)
        else:
            line = bytes(row)
        out += line + bytes(pad)
    return out


def widen5(v):
    return (v >> 3) << 3 | (v >> 3) >> 2


def pil_bytes(rows, fmt, **options):
    mode = 'RGBA' if fmt == 'PNG' else 'RGB'
    img = Image.new(mode, (len(rows[0]), len(rows)))
    img.putdata([p if mode == 'RGBA' else p[:3] for row in rows for p in row])
    buf = io.BytesIO()
    img.save(buf, fmt, **options)
    return buf.getvalue()


def decoded(data, alpha):
    img = Image.open(io.BytesIO(data)).convert('RGBA')
    w, h = img.size
    px = list(img.getdata())
    if not alpha:
        px = [(r, g, b, 255) for r, g, b, a in px]
    return [px[y * w:(y + 1) * w] for y in range(h)]


def tone(frames, channels, phase=0):
    return [[int(12000 * math.sin((i + phase) * (0.05 + 0.03 * c))) for c in range(channels)] for i in range(frames)]


def pack16(frames, fmt):
    return [struct.pack(fmt[0] + fmt[1:] * len(f), *f) for f in frames]


def describe(folder, name, info, frames=b'', pcm=b''):
    with open(os.path.join(folder, name + '.info'), 'w') as f:
        for key, value in info.items():
            f.write(key + ' ' + ' '.join(str(v) for v in (value if isinstance(value, list) else [value])) + '\n')
    with open(os.path.join(folder, name + '.frames'), 'wb') as f:
        f.write(frames)
    with open(os.path.join(folder, name + '.pcm'), 'wb') as f:
        f.write(pcm)


def video_info(width, height, count, scale, duration, alpha=False, sound=False):
    num, den = reduced(scale * count, duration)
    return {'width': width, 'height': height, 'frames': count, 'rate': [num, den], 'alpha': int(alpha),
            'sound': int(sound)}


def sound_info(rate, bits, channels, pcm, video_rate=(0, 1)):
    return {'sound_rate': rate, 'bits': bits, 'channels': channels, 'total': len(pcm), 'video_rate': list(video_rate)}


def make(folder):
    path = lambda name: os.path.join(folder, name + '.mov')

    # 24-bit rows padded to an even length, with big-endian 16-bit stereo sound.
    w, h, scale = 15, 8, 600
    pics = [picture(w, h, i) for i in range(5)]
    video = Track('vide', video_description('raw ', w, h, 24), [raw_sample(p, 24, 1) for p in pics], [40] * 5,
                  scale, per_chunk=2, width=w, height=h)
    pcm = tone(2666, 2)
    sound = Track('soun', sound_description('twos', 2, 16, 8000), pack16(pcm, '>h'), [1] * len(pcm), 8000,
                  per_chunk=1000, sound_frames=4)
    write_movie(path('raw24'), [video, sound], scale, 200)
    # The same movie with a brand that general atom tools take, for comparing atom trees.
    write_movie(path('tree'), [video, sound], scale, 200, brand=b'isom')
    want_pcm = expected_sound(sound, pack16(pcm, '<h'), scale, 200, 8000, bytes(4))
    info = video_info(w, h, 5, scale, 200, sound=True)
    info.update(sound_info(8000, 16, 2, want_pcm, reduced(5 * scale, 200)))
    describe(folder, 'raw24', info, expected_frames(video, [bgra_of(p) for p in pics], scale, 200, 5,
                                                    bytes((0, 0, 0, 255)) * w * h), want_pcm)

    # JPEG frames of uneven durations, little-endian mono sound.
    w, h, scale = 32, 16, 1000
    jpegs = [pil_bytes(picture(w, h, i), 'JPEG', quality=85) for i in range(4)]
    video = Track('vide', video_description('jpeg', w, h, 24), jpegs, [100, 300, 100, 500], scale, per_chunk=3,
                  width=w, height=h)
    pcm = tone(11025, 1)
    sound = Track('soun', sound_description('sowt', 1, 16, 11025), pack16(pcm, '<h'), [1] * len(pcm), 11025,
                  per_chunk=4000, sound_frames=2)
    write_movie(path('jpeg'), [video, sound], scale, 1000)
    want_pcm = expected_sound(sound, pack16(pcm, '<h'), scale, 1000, 11025, bytes(2))
    info = video_info(w, h, 4, scale, 1000, sound=True)
    info.update(sound_info(11025, 16, 1, want_pcm, reduced(4 * scale, 1000)))
    describe(folder, 'jpeg', info, expected_frames(video, [bgra_of(decoded(j, False)) for j in jpegs], scale, 1000,
                                                   4, bytes((0, 0, 0, 255)) * w * h), want_pcm)

    # A compressed movie atom, 64-bit chunk offsets, a 64-bit mdat size, and lead-ins: palette
    # video and unsigned 8-bit sound both start after an empty edit.
    w, h, scale = 8, 6, 600
    palette = [((i * 53) % 256, (i * 97) % 256, (i * 151) % 256) for i in range(256)]
    indices = [[[(x * 7 + y * 13 + i * 31) % 256 for x in range(w)] for y in range(h)] for i in range(3)]
    pics = [[[palette[v] + (255,) for v in row] for row in rows] for rows in indices]
    video = Track('vide', video_description('raw ', w, h, 8, palette), [raw_sample(r, 8) for r in indices],
                  [100] * 3, scale, width=w, height=h, edit=(200, 0, 300))
    samples = [bytes([(i * 5) % 256]) for i in range(4000)]
    sound = Track('soun', sound_description('raw ', 1, 8, 8000), samples, [1] * 4000, 8000, per_chunk=1500,
                  edit=(150, 0, 3000), sound_frames=1)
    write_movie(path('packed'), [video, sound], scale, 500, compressed=True, wide=True, large_mdat=True)
    want_pcm = expected_sound(sound, samples, scale, 500, 8000, b'\x80')
    info = video_info(w, h, 3, scale, 500, sound=True)
    info.update(sound_info(8000, 8, 1, want_pcm, reduced(3 * scale, 500)))
    describe(folder, 'packed', info, expected_frames(video, [bgra_of(p) for p in pics], scale, 500, 3,
                                                     bytes((0, 0, 0, 255)) * w * h), want_pcm)

    # 32-bit ARGB with alpha, 16-bit 5-5-5 and PNG frames.
    w, h, scale = 6, 4, 30
    pics = [picture(w, h, i, alpha=True) for i in range(2)]
    video = Track('vide', video_description('raw ', w, h, 32), [raw_sample(p, 32) for p in pics], [1, 1], scale,
                  width=w, height=h)
    write_movie(path('argb'), [video], scale, 2)
    describe(folder, 'argb', video_info(w, h, 2, scale, 2, alpha=True),
             expected_frames(video, [bgra_of(p) for p in pics], scale, 2, 2, bytes(4 * w * h)))

    pics = [picture(w, h, i + 3) for i in range(3)]
    video = Track('vide', video_description('raw ', w, h, 16), [raw_sample(p, 16) for p in pics], [2] * 3, scale,
                  width=w, height=h)
    write_movie(path('rgb555'), [video], scale, 6)
    shown = [[[(widen5(r), widen5(g), widen5(b), 255) for r, g, b, a in row] for row in p] for p in pics]
    describe(folder, 'rgb555', video_info(w, h, 3, scale, 6), expected_frames(
        video, [bgra_of(p) for p in shown], scale, 6, 3, bytes((0, 0, 0, 255)) * w * h))

    w, h = 10, 6
    pngs = [pil_bytes(picture(w, h, i + 7, alpha=True), 'PNG') for i in range(3)]
    video = Track('vide', video_description('png ', w, h, 32), pngs, [1] * 3, scale, width=w, height=h)
    write_movie(path('png'), [video], scale, 3)
    describe(folder, 'png', video_info(w, h, 3, scale, 3, alpha=True), expected_frames(
        video, [bgra_of(decoded(p, True)) for p in pngs], scale, 3, 3, bytes(4 * w * h)))

    # A single image that is not in a video track, 4 seconds long: stepped at the caller's rate.
    w, h, scale = 4, 4, 600
    still = picture(w, h, 9)
    track = Track('pict', video_description('raw ', w, h, 24), [raw_sample(still, 24)], [2400], scale, width=w,
                  height=h)
    write_movie(path('still'), [track], scale, 2400)
    describe(folder, 'still', video_info(w, h, 60, scale, 2400), bgra_of(still) * 60)

    # Sound only, in the deeper formats: 24-bit big-endian, and 32-bit floats marked little-endian.
    ints = [[(i * 40009) % (1 << 24) - (1 << 23)] for i in range(3000)]
    sound = Track('soun', sound_description('in24', 1, 24, 22050, version=1),
                  [struct.pack('>i', v[0])[1:] for v in ints], [1] * 3000, 22050, per_chunk=1024, sound_frames=3)
    write_movie(path('in24'), [sound], 22050, 3000)
    want_pcm = b''.join(struct.pack('<h', v[0] >> 8) for v in ints)
    describe(folder, 'in24', sound_info(22050, 16, 1, want_pcm), pcm=want_pcm)

    floats = [[math.sin(i * 0.01) * 1.2, -0.5 + i / 4000.0] for i in range(2000)]
    sound = Track('soun', sound_description('fl32', 2, 32, 22050, version=1, little=True),
                  [struct.pack('<ff', *f) for f in floats], [1] * 2000, 22050, per_chunk=700, sound_frames=8)
    write_movie(path('fl32'), [sound], 22050, 2000)

    def to16(v):
        v = struct.unpack('<f', struct.pack('<f', v))[0]
        return max(-32768, min(32767, round(v * 32768)))
    want_pcm = b''.join(struct.pack('<hh', to16(a), to16(b)) for a, b in floats)
    describe(folder, 'fl32', sound_info(22050, 16, 2, want_pcm), pcm=want_pcm)

    # Two seconds of mono sound at 22,050 Hz.
    pcm = tone(44100, 1, phase=3)
    sound = Track('soun', sound_description('sowt', 1, 16, 22050), pack16(pcm, '<h'), [1] * 44100, 22050,
                  per_chunk=5000, sound_frames=2)
    write_movie(path('long'), [sound], 22050, 44100)
    want_pcm = b''.join(pack16(pcm, '<h'))
    describe(folder, 'long', sound_info(22050, 16, 1, want_pcm), pcm=want_pcm)


if __name__ == '__main__':
    make(sys.argv[1])
