// Overlapping calls: the three exported functions, called through the shared
// library as a host calls them, run from eight threads at once, each thread on
// buffers of its own, for many rounds. Every call must give what the same call
// gives when it runs alone: the same result and the same samples, bit for bit.
// The calls cover deJpeg with the JPEG and the JPEG 2000 codec,
// deJpeg_Sharpen with the sharpening stage open and pmYUVEdgeRGB with every
// stage on, each on 8-bit and 16-bit samples, and a call whose work plane
// cannot be allocated, which leaves with MemoryException while others run.
// Built with ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korvexlib.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 27;  // every thread runs every call three times

enum class Fn { DeJpeg, DeJpeg2000, Sharpen, YuvEdge, NoPlane };

struct Call {
    std::string name;
    Fn fn;
    int is16;
    int width;
    int height;
    std::vector<uint8_t> input;  // the samples, 1 or 2 bytes each
};

// Smooth ramps with seeded noise, in the sample range of the call.
std::vector<uint8_t> makeImage(int is16, int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    const int maxValue = is16 ? 32767 : 255;
    const size_t samples = static_cast<size_t>(w) * h * 3;
    std::vector<uint8_t> bytes(samples * (is16 ? 2 : 1));
    for (size_t i = 0; i < samples; ++i) {
        const int x = static_cast<int>(i / 3 % w), y = static_cast<int>(i / 3 / w), c = static_cast<int>(i % 3);
        const int ramp = (x * 11 + y * 7 + c * 50) * (maxValue + 1) / 512;
        const int v = std::min(maxValue, ramp + static_cast<int>(rng() % static_cast<uint32_t>(maxValue / 8 + 1)));
        if (is16) {
            const uint16_t s = static_cast<uint16_t>(v);
            std::memcpy(&bytes[2 * i], &s, 2);
        } else {
            bytes[i] = static_cast<uint8_t>(v);
        }
    }
    return bytes;
}

std::vector<Call> makeCalls() {
    std::vector<Call> calls;
    const struct {
        const char* name;
        Fn fn;
    } kinds[] = {{"deJpeg", Fn::DeJpeg},
                 {"deJpegJpeg2000", Fn::DeJpeg2000},
                 {"deJpeg_Sharpen", Fn::Sharpen},
                 {"pmYUVEdgeRGB", Fn::YuvEdge}};
    uint32_t seed = 1;
    for (const auto& k : kinds) {
        for (int is16 : {0, 1}) {
            const int w = 40 + 2 * static_cast<int>(seed), h = 32 + static_cast<int>(seed);
            calls.push_back({std::string(k.name) + (is16 ? "16bit" : "8bit"), k.fn, is16, w, h,
                             makeImage(is16, w, h, seed)});
            ++seed;
        }
    }
    calls.push_back({"deJpegWithoutPlane", Fn::NoPlane, 0, 24, 16, makeImage(0, 24, 16, seed)});
    return calls;
}

const float kNoise[3] = {2.0f, 2.0f, 2.0f};  // above 0.05: the sharpening stage runs
const float kGain[3] = {2.0f, 1.5f, 2.5f};

// The call's result, or -1 when MemoryException left it.
int run(const Call& c, void* image) {
    const int stride = 3 * c.width;
    try {
        switch (c.fn) {
            case Fn::DeJpeg:
                return deJpeg(c.is16, image, 3, stride, c.width, c.height, 40, 2, 4, 0);
            case Fn::DeJpeg2000:
                return deJpeg(c.is16, image, 3, stride, c.width, c.height, 40, 2, 4, 1);
            case Fn::Sharpen:
                return deJpeg_Sharpen(c.is16, image, 3, stride, c.width, c.height, 40, 2, 4, kNoise, kGain);
            case Fn::YuvEdge:
                return pmYUVEdgeRGB(c.is16, image, stride, c.width, c.height, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 1,
                                    -1, 1.0, 1.0, 0.02, 0);
            case Fn::NoPlane:
                return deJpeg(c.is16, image, 3, stride, -1, c.height, 40, 2, 4, 0);
        }
    } catch (const MemoryException&) {
        return -1;
    }
    return -2;
}

struct Outcome {
    int result = 0;
    std::vector<uint8_t> samples;
};

Outcome runOn(const Call& c, std::vector<uint8_t>& buffer) {
    buffer = c.input;
    Outcome o;
    o.result = run(c, buffer.data());
    o.samples = buffer;
    return o;
}

TEST(OverlappingCalls, EightThreadsGiveTheSerialResults) {
    const std::vector<Call> calls = makeCalls();

    // Each call alone first: its result, and samples that show it did its work.
    std::vector<Outcome> serial;
    std::vector<uint8_t> scratch;
    for (const Call& c : calls) {
        serial.push_back(runOn(c, scratch));
        if (c.fn == Fn::NoPlane) {
            EXPECT_EQ(serial.back().result, -1) << c.name;
            EXPECT_EQ(serial.back().samples, c.input) << c.name;
        } else {
            EXPECT_EQ(serial.back().result, c.fn == Fn::YuvEdge ? 1 : 4) << c.name;
            EXPECT_NE(serial.back().samples, c.input) << c.name << " changed nothing";
        }
    }

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> inFlight{0};
    std::atomic<int> peak{0};
    std::atomic<int> made{0};
    std::vector<std::vector<std::string>> faults(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> buffer;  // this thread's own samples
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // In every round the threads run different calls.
                const size_t k = static_cast<size_t>(t + round) % calls.size();
                const int now = inFlight.fetch_add(1) + 1;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                const Outcome o = runOn(calls[k], buffer);
                inFlight.fetch_sub(1);
                made.fetch_add(1);
                if (o.result != serial[k].result || o.samples != serial[k].samples) {
                    std::ostringstream s;
                    s << calls[k].name << " in round " << round << " on thread " << t << ": result " << o.result
                      << " (alone " << serial[k].result << "), samples "
                      << (o.samples == serial[k].samples ? "equal" : "differ");
                    faults[t].push_back(s.str());
                }
            }
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go.store(true);
    for (std::thread& th : threads) th.join();

    std::printf("%d threads x %d rounds: %d calls, up to %d in flight at once\n", kThreads, kRounds, made.load(),
                peak.load());
    EXPECT_EQ(made.load(), kThreads * kRounds);
    EXPECT_GT(peak.load(), 1) << "no two calls were ever in flight at once";
    for (const auto& list : faults)
        for (const std::string& f : list) ADD_FAILURE() << f;
}

}  // namespace
