#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses into fuzz/corpus/<harness>/.

Each seed is one call, written in the input layout that fuzz/fuzz_input.h
reads: a selector byte per argument (a table index, or a marker followed by
raw bytes), then the sample contents. The tables below mirror
fuzz/fuzz_input.cpp; keep the two in step. The file name says what the call
exercises. Run from anywhere; existing seeds of the same name are replaced.
"""
import math
import os
import struct
import sys

INT_MIN, INT_MAX = -2**31, 2**31 - 1
NOTABLE_SIZES = [-1, -7, -8, -9, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 7, INT_MAX - 8,
                 1 << 30, 1 << 28, 65491, 65492, 65493, 65535, 65536]
STEPS = [3, 4, 5, 6, 7, 8, 12, 16, 0, 1, 2, -3, -4, -5, -8, -16]
FAR = [INT_MAX, INT_MIN, 1 << 20, -(1 << 20)]
QUALITIES = [50, 20, 75, 95, 100, 0, 1, 5, 10, 30, 255, 256, 300, -1, 99, INT_MIN]
SHIFT_STEPS = [8, 4, 2, 3, 5, 6, 7, 100, 1, 9, 16, 0, -1, INT_MIN, INT_MAX]
FLOATS = ['0', '1', '1.5', '2', '0.5', '0.05', '0.05-', '1+', '1-', '-0', '-1', 'nan', '-nan', 'inf',
          '-inf', 'max', '-max', 'min', 'denorm', '3', '4', '8', '0.1', '1e-20', '1e20', '10', '255',
          '-0.05', '100', '0.25', '32768', '-1e20']
DOUBLES = ['0', '1', '1.5', '0.4', '0.45', '0.400000001', '0.450000001', '0.41', '0.5', '2', '2.4',
           '2.5', '3', '-1.4', '-1.5', '-0', '-1', '0.01', '1e-5', 'nan', '-nan', 'inf', '-inf', '1e300',
           '-1e300', 'max', 'denorm', 'to-inf', '0.54', '0.64', '1.94', '10']
FAR_SHIFTS = [INT_MIN, INT_MAX, 100, -100, 7, -7, 8, -8]


def i32(v):
    return struct.pack('<i', v)


def is16(v):
    return bytes([{0: 0, 1: 1, -1: 2}[v]]) if v in (0, 1, -1) else bytes([3]) + i32(v)


def size(v):
    return bytes([v]) if 0 <= v <= 48 else bytes([0xF0 + NOTABLE_SIZES.index(v)])


def pixel_step(v):
    return bytes([STEPS.index(v)]) if v in STEPS else bytes([0xF0 + FAR.index(v)])


# Row stride kinds: 'padded' (footprint + pad % 16), 'tight', 'neg-padded',
# 'neg-tight', 'small' (the pad byte as a signed value), 'zero', 'far' (pad
# selects a far value; images one row high only).
KINDS = {'padded': 0, 'tight': 1, 'neg-padded': 2, 'neg-tight': 3, 'small': 4, 'zero': 5, 'far': 6}


def row_stride(kind, pad=0):
    return bytes([KINDS[kind], pad & 0xFF])


def quality(v):
    return bytes([QUALITIES.index(v)]) if v in QUALITIES else bytes([0xF0]) + i32(v)


def mode(v):
    return bytes([v]) if 0 <= v < 0x80 else bytes([0xF0]) + i32(v)


def shift_step(v):
    return bytes([SHIFT_STEPS.index(v)])


def codec(v):
    return bytes([{0: 0, 1: 2}[v]]) if v in (0, 1) else bytes([3]) + i32(v)


def real32(v):
    if isinstance(v, str):
        return bytes([FLOATS.index(v)])
    return bytes([0xE0]) + struct.pack('<f', v)


def real64(v):
    if isinstance(v, str):
        return bytes([DOUBLES.index(v)])
    return bytes([0xE0]) + struct.pack('<d', v)


def shift(v):
    return bytes([v + 9]) if -9 <= v <= 9 else bytes([0xF0 + FAR_SHIFTS.index(v)])


def samples(kind='gradient', n=96):
    if kind == 'gradient':
        return bytes((i * 37 + (i // 3) * 11) & 0xFF for i in range(n))
    if kind == 'flat':
        return bytes([128]) * n
    if kind == 'edges':
        return bytes(0 if (i // 24) % 2 else 255 for i in range(n))
    if kind == 'high16':  # 16-bit samples around and past 32767
        return b''.join(struct.pack('<H', v) for v in (32639, 32640, 40000, 65535, 0, 32767) * 4)
    raise ValueError(kind)


def geometry(w, h, step=3, kind='padded', pad=0, fixed_step=False):
    out = size(w) + size(h)
    if not fixed_step:
        out += pixel_step(step)
    return out + row_stride(kind, pad)


def dejpeg(name, wide=0, w=16, h=16, step=3, kind='padded', pad=0, q=50, m=0, s=8, c=0, clamp=1,
           data='gradient'):
    return name, (is16(wide) + geometry(w, h, step, kind, pad) + quality(q) + mode(m) + shift_step(s) +
                  codec(c) + bytes([clamp]) + samples(data))


def sharpen(name, wide=0, w=24, h=24, step=3, kind='padded', pad=0, q=50, m=0, s=8,
            noise=('0', '0', '0'), gain=('1.5', '1', '1'), clamp=1, data='gradient'):
    return name, (is16(wide) + geometry(w, h, step, kind, pad) + quality(q) + mode(m) + shift_step(s) +
                  b''.join(real32(v) for v in noise) + b''.join(real32(v) for v in gain) + bytes([clamp]) +
                  samples(data))


# lumaGain, lumaEps, lumaSmoothX, lumaSmoothY, lumaEdgeGain, chromaSmoothX,
# chromaSmoothY, (shiftX, shiftY), guideSmoothX, guideSmoothY, guideThreshold.
STAGES_OFF = ('1', '0.01', '0', '0', '0', '0', '0', 0, 0, '0', '0', '0')
README_CALL = ('1.5', '0.01', '1.5', '1.5', '2', '1', '1', 0, 0, '1', '1', 0.02)


def yuv(name, settings=README_CALL, wide=0, w=16, h=16, kind='padded', pad=0, spare=0, clamp=1, data='gradient'):
    d = settings
    body = b''.join(real64(v) for v in d[:7]) + shift(d[7]) + shift(d[8]) + b''.join(real64(v) for v in d[9:])
    return name, (is16(wide) + geometry(w, h, kind=kind, pad=pad, fixed_step=True) + body + i32(spare) +
                  bytes([clamp]) + samples(data))


def with_(settings, **changes):
    names = ['lumaGain', 'lumaEps', 'lumaSmoothX', 'lumaSmoothY', 'lumaEdgeGain', 'chromaSmoothX',
             'chromaSmoothY', 'shiftX', 'shiftY', 'guideSmoothX', 'guideSmoothY', 'guideThreshold']
    out = list(settings)
    for k, v in changes.items():
        out[names.index(k)] = v
    return tuple(out)


DEJPEG = [
    dejpeg('8bit-16x16-q50-one-trial'),
    dejpeg('8bit-48x48-q20-step2', w=48, h=48, q=20, s=2),
    dejpeg('8bit-24x20-step1-64-trials', w=24, h=20, s=1),
    dejpeg('8bit-7x9-below-block-size-step3', w=7, h=9, s=3),
    dejpeg('16bit-16x16-step4', wide=1, s=4, data='high16', clamp=0),
    dejpeg('16bit-15bit-range-step3-nine-trials', wide=1, s=3),
    dejpeg('16bit-is16-minus-one', wide=-1),
    dejpeg('16bit-is16-raw-value', wide=0x12345678),
    dejpeg('pixelstep4-padded-rows', step=4, pad=7),
    dejpeg('pixelstep16-tight-rows', step=16, kind='tight'),
    dejpeg('negative-rowstride', kind='neg-padded', pad=5),
    dejpeg('negative-pixelstep-and-rowstride', step=-4, kind='neg-tight'),
    dejpeg('pixelstep0-all-pixels-overlap', step=0),
    dejpeg('pixelstep1-overlapping-pixels', step=1, s=4),
    dejpeg('rows-overlap-small-stride', kind='small', pad=5),
    dejpeg('zero-rowstride', kind='zero'),
    dejpeg('width0', w=0, h=16),
    dejpeg('height0', w=16, h=0),
    dejpeg('1x1-stream-buffer-too-small', w=1, h=1, s=1),
    dejpeg('1x48-column', w=1, h=48),
    dejpeg('48x1-row', w=48, h=1),
    dejpeg('quality0-every-cycle-fails', q=0, s=4),
    dejpeg('quality256-low-byte-0', q=256),
    dejpeg('quality300', q=300),
    dejpeg('quality-int-min', q=INT_MIN),
    dejpeg('quality-raw-negative', q=-77777),
    dejpeg('mode-0x12-rgb-coding', m=0x12),
    dejpeg('mode-1-horizontal-subsampling', m=1, s=4),
    dejpeg('mode-raw-high-bits', m=-0x7FFFFF01),
    dejpeg('shiftstep100', s=100),
    dejpeg('shiftstep0-returns-0', s=0),
    dejpeg('shiftstep-negative', s=-1),
    dejpeg('shiftstep-int-min', s=INT_MIN),
    dejpeg('shiftstep-int-max', s=INT_MAX),
    dejpeg('jpeg2000-16x16', c=1),
    dejpeg('jpeg2000-1x1', c=1, w=1, h=1),
    dejpeg('jpeg2000-3x5-step4', c=1, w=3, h=5, s=4),
    dejpeg('jpeg2000-codec-raw-value', c=-5, w=9, h=9),
    dejpeg('jpeg2000-quality0', c=1, q=0),
    dejpeg('width-minus1-memory-exception', w=-1, h=5),
    dejpeg('width-minus1-height0', w=-1, h=0),
    dejpeg('width-int-min-height1', w=INT_MIN, h=1),
    dejpeg('width-int-max-height0', w=INT_MAX, h=0),
    dejpeg('width0-height-int-max-minus7', w=0, h=INT_MAX - 7),
    dejpeg('width-2pow30-height0', w=1 << 30, h=0),
    dejpeg('strip-65492-canvas-at-jpeg-limit', w=65492, h=1, kind='far', pad=0),
    dejpeg('strip-65493-canvas-past-jpeg-limit', w=65493, h=1, s=4),
    dejpeg('column-1x65493-past-jpeg-limit', w=1, h=65493, kind='tight'),
    dejpeg('width1-far-pixelstep', w=1, h=8, step=INT_MIN),
    dejpeg('height1-far-rowstride', w=8, h=1, kind='far', pad=1),
]

SHARPEN = [
    sharpen('gate-closed-equals-dejpeg', gain=('1', '1', '1')),
    sharpen('maxgain-1.5-scale0', gain=('1.5', '1', '1')),
    sharpen('noise-2-all-scales', noise=('2', '2', '2'), gain=('1.5', '1.5', '1.5')),
    sharpen('noise-0.05f-opens-gate', noise=('0.05', '0', '0'), gain=('1', '1', '1')),
    sharpen('noise-below-0.05-closed', noise=('0.05-', '0', '0'), gain=('1-', '1', '1')),
    sharpen('gain-just-above-1', gain=('1', '1', '1+')),
    sharpen('48x48-step2', w=48, h=48, s=2, noise=('4', '2', '1'), gain=('2', '2', '2')),
    sharpen('17x17-just-above-stage-limit', w=17, h=17, noise=('2', '2', '2'), gain=('1.5', '1.5', '1.5')),
    sharpen('16x40-too-narrow-for-stage', w=16, h=40, gain=('2', '2', '2')),
    sharpen('16bit-sharpened', wide=1, gain=('2', '2', '2'), noise=('1', '1', '1')),
    sharpen('16bit-nine-trials-rounding', wide=1, s=3, gain=('1.5', '1', '1'), w=20, h=20),
    sharpen('nan-gain-opens-nothing', gain=('nan', 'nan', '-nan'), noise=('nan', '0', '0')),
    sharpen('nan-with-gate-open', gain=('2', 'nan', '1'), noise=('0', 'nan', '-nan')),
    sharpen('infinite-gain-and-noise', gain=('inf', '-inf', '1'), noise=('inf', '-inf', '0')),
    sharpen('huge-and-subnormal', gain=('max', '1', 'denorm'), noise=('-max', 'min', '1e-20')),
    sharpen('negative-noise-and-gain', gain=('-1', '2', '-1e20'), noise=('-1', '-0.05', '-0')),
    sharpen('noise-0-gain-above-1', noise=('0', '0', '0'), gain=('1.5', '1.5', '1.5')),
    sharpen('raw-float-bits', noise=(0.3, 7.5, 0.051), gain=(3.25, 1.0001, 0.7)),
    sharpen('quality0-stage-runs', q=0, gain=('2', '2', '2')),
    sharpen('edges-gain-8', gain=('8', '8', '8'), noise=('0.1', '0.1', '0.1'), data='edges'),
    sharpen('negative-rowstride-pixelstep4', step=4, kind='neg-padded', pad=9, gain=('2', '1', '1')),
    sharpen('overlapping-pixels', step=2, gain=('2', '1', '1')),
    sharpen('zero-area-stage-open', w=0, h=30, gain=('2', '2', '2')),
    sharpen('shiftstep0', s=0),
    sharpen('shiftstep1-64-trials', s=1, w=20, h=18),
    sharpen('width-minus1', w=-1, h=20),
    sharpen('mode-rgb-coding-0x30', m=0x30, gain=('2', '1', '1')),
]

YUV = [
    yuv('readme-call-8bit'),
    yuv('readme-call-16bit', wide=1),
    yuv('every-stage-off', STAGES_OFF),
    yuv('every-stage-off-16bit-past-32767', STAGES_OFF, wide=1, clamp=0, data='high16'),
    yuv('luma-gain-only', with_(STAGES_OFF, lumaGain='2')),
    yuv('luma-eps-0-flat-nan', with_(README_CALL, lumaEps='0'), data='flat'),
    yuv('luma-eps-negative', with_(README_CALL, lumaEps='-1')),
    yuv('luma-edge-gain-huge', with_(README_CALL, lumaEdgeGain='1e300')),
    yuv('luma-smoothing-0.45-gate', with_(STAGES_OFF, lumaSmoothX='0.45', lumaSmoothY='0.450000001')),
    yuv('chroma-smoothing-only', with_(STAGES_OFF, chromaSmoothX='2.4', chromaSmoothY='0.41')),
    yuv('chroma-shift-3-minus2', with_(STAGES_OFF, shiftX=3, shiftY=-2)),
    yuv('chroma-shift-far-clamped', with_(STAGES_OFF, shiftX=INT_MIN, shiftY=INT_MAX)),
    yuv('guide-stage', with_(STAGES_OFF, guideSmoothX='2.5', guideSmoothY='1.5', guideThreshold=0.0)),
    yuv('guide-radius-exceeds-image', with_(STAGES_OFF, guideSmoothX=40.0, guideSmoothY='10'), w=8, h=8),
    yuv('guide-below-minus-1.4-raises', with_(STAGES_OFF, guideSmoothX='-1.5', guideSmoothY='2')),
    yuv('guide-huge-raises', with_(STAGES_OFF, guideSmoothX='1e300', guideSmoothY='2')),
    yuv('guide-infinite', with_(STAGES_OFF, guideSmoothX='inf', guideSmoothY='1.5')),
    yuv('every-setting-nan', tuple('nan' if isinstance(v, str) or isinstance(v, float) else v
                                   for v in README_CALL)),
    yuv('every-setting-infinite', ('inf', '-inf', 'inf', 'inf', 'inf', 'inf', 'inf', 8, -8, '0.41', '0.41',
                                   '-inf')),
    yuv('settings-beyond-single-range', ('max', 'to-inf', 'max', '-1e300', 'max', '1e300', 'max', 0, 0,
                                         '0', '0', 'denorm')),
    yuv('1x1', w=1, h=1),
    yuv('2x2', w=2, h=2),
    yuv('3x3-smallest-extremes', w=3, h=3),
    yuv('6x6-below-7-tap', w=6, h=6),
    yuv('7x7-one-tap-row', w=7, h=7),
    yuv('48x48-all-stages', w=48, h=48),
    yuv('width0', w=0, h=10),
    yuv('height0', w=10, h=0),
    yuv('width-minus1-height10', w=-1, h=10),
    yuv('width0-height-int-max-with-shift', with_(STAGES_OFF, shiftX=1), w=0, h=INT_MAX),
    yuv('negative-rowstride', kind='neg-padded', pad=4),
    yuv('zero-rowstride', kind='zero'),
    yuv('rows-overlap', kind='small', pad=7),
    yuv('strip-65493x1', w=65493, h=1),
    yuv('height1-far-rowstride', w=12, h=1, kind='far', pad=1),
    yuv('spare-param-any', spare=-123456),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'corpus')
    for harness, seeds in (('fuzz_dejpeg', DEJPEG), ('fuzz_dejpeg_sharpen', SHARPEN), ('fuzz_yuv_edge', YUV)):
        folder = os.path.join(root, harness)
        os.makedirs(folder, exist_ok=True)
        names = [n for n, _ in seeds]
        if len(set(names)) != len(names):
            sys.exit('duplicate seed names in ' + harness)
        for name, data in seeds:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        print(f'{harness}: {len(seeds)} seeds')


if __name__ == '__main__':
    main()
