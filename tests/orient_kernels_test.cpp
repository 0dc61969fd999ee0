// The constant kernel tables of the oriented sharpening: given values, sums,
// symmetries and directions.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "sharpen/orient_kernels.h"
#include "support/case_name.h"

namespace {

// M_PI is POSIX, not standard C++; the same double value.
constexpr double kPi = 3.14159265358979323846;

// One kernel of a set, read as K[r][c].
struct Kern {
    const float* v;
    int n;
    float operator()(int r, int c) const { return v[r * n + c]; }
    double sum() const {
        double s = 0.0;
        for (int i = 0; i < n * n; ++i) s += v[i];
        return s;
    }
};

Kern even(const OrientKernelSet& s, int k) { return {orientEven(s, k), s.size}; }
Kern odd(const OrientKernelSet& s, int k) { return {orientOdd(s, k), s.size}; }

const OrientKernelSet kSet7 = orientKernelSet(4);
const OrientKernelSet kSet9 = orientKernelSet(8);

// Position of the largest value.
std::pair<int, int> argmax(const Kern& k) {
    std::pair<int, int> best{0, 0};
    for (int r = 0; r < k.n; ++r)
        for (int c = 0; c < k.n; ++c)
            if (k(r, c) > k(best.first, best.second)) best = {r, c};
    return best;
}

// Response of a kernel to a grating of 4-pixel period whose phase grows in the
// direction phi (radians from the row direction toward row 0): cosine phase
// for even kernels, sine phase for odd ones.
double gratingResponse(const Kern& k, bool isOdd, double phi) {
    const double omega = kPi / 2.0;
    const int a = k.n / 2;
    double s = 0.0;
    for (int r = 0; r < k.n; ++r) {
        for (int c = 0; c < k.n; ++c) {
            const double phase = omega * ((c - a) * std::cos(phi) + (a - r) * std::sin(phi));
            s += k(r, c) * (isOdd ? std::sin(phase) : std::cos(phase));
        }
    }
    return s;
}

// Of 32 directions in steps of 11.25 deg, the one at which the odd kernel of
// pair k answers most strongly (positive), and the one (of 16, mod 180 deg)
// at which the pair's energy |even| + |odd| is largest.
std::pair<int, int> tunedDirections(const OrientKernelSet& set, int k) {
    int bestOdd = 0;
    int bestEnergy = 0;
    double oddMax = -1.0;
    double energyMax = -1.0;
    for (int j = 0; j < 32; ++j) {
        const double phi = j * kPi / 16.0;
        const double o = gratingResponse(odd(set, k), true, phi);
        const double energy = std::fabs(gratingResponse(even(set, k), false, phi)) + std::fabs(o);
        if (o > oddMax) oddMax = o, bestOdd = j;
        if (j < 16 && energy > energyMax) energyMax = energy, bestEnergy = j;
    }
    return {bestOdd, bestEnergy};
}

}  // namespace

TEST(OrientKernelSet, SelectsBySizeAndRefusesOtherCounts) {
    EXPECT_EQ(kSet7.values, orientKernels.set7.data());
    EXPECT_EQ(kSet7.size, 7);
    EXPECT_EQ(kSet7.anchor, 3);
    EXPECT_EQ(kSet7.pairs, 4);
    EXPECT_EQ(kSet9.values, orientKernels.set9.data());
    EXPECT_EQ(kSet9.size, 9);
    EXPECT_EQ(kSet9.anchor, 4);
    EXPECT_EQ(kSet9.pairs, 8);
    EXPECT_EQ(orientOdd(kSet7, 1), orientKernels.set7.data() + 3 * 49);  // pair 1 odd follows pair 1 even
    for (int n : {0, 1, 2, 6, 7, 9, -4}) {
        const OrientKernelSet s = orientKernelSet(n);
        EXPECT_EQ(s.values, nullptr) << n;
        EXPECT_EQ(s.pairs, 0) << n;
    }
}

// ---- 7 x 7 set ----------------------------------------------------------------------

struct SpotValue {
    int pair;
    bool isOdd;
    int r;
    int c;
    float value;
    friend void PrintTo(const SpotValue& c, std::ostream* os) {
        *os << caseName("Pair", c.pair, "", c.isOdd ? "Odd" : "Even", "Row", c.r, "Col", c.c);
    }
};

class OrientKernels7Values : public ::testing::TestWithParam<SpotValue> {};

// Listed rows and rows rebuilt from the point symmetry, each the single
// nearest to its eight-decimal value.
TEST_P(OrientKernels7Values, HoldsTheSingleNearestTheDecimal) {
    const SpotValue& s = GetParam();
    const Kern k = s.isOdd ? odd(kSet7, s.pair) : even(kSet7, s.pair);
    EXPECT_EQ(k(s.r, s.c), s.value);
}

INSTANTIATE_TEST_SUITE_P(
    Spots, OrientKernels7Values,
    ::testing::Values(SpotValue{0, false, 0, 0, -0.00365615f}, SpotValue{0, false, 3, 3, 0.19082737f},
                      SpotValue{0, false, 6, 6, -0.00365615f}, SpotValue{0, false, 4, 1, -0.01586412f},
                      SpotValue{0, true, 3, 4, 0.13880756f}, SpotValue{0, true, 6, 0, -0.00203347f},
                      SpotValue{1, false, 0, 6, -0.00229237f}, SpotValue{1, false, 6, 0, -0.00229237f},
                      SpotValue{1, true, 5, 2, 0.02953698f}, SpotValue{1, true, 0, 0, 0.00001669f},
                      SpotValue{2, false, 3, 2, 0.12242551f}, SpotValue{2, true, 4, 3, -0.13880756f},
                      SpotValue{3, false, 6, 4, -0.00201483f}, SpotValue{3, true, 6, 6, 0.01220944f},
                      SpotValue{3, true, 2, 4, 0.0f}),
    ::testing::PrintToStringParamName());

TEST(OrientKernels7, EvenSumsMatchAndOddKernelsSumToZero) {
    const double evenSums[4] = {0.239895, 0.275614, 0.238585, 0.275267};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(even(kSet7, k).sum(), evenSums[k], 1e-6) << k;
        EXPECT_NEAR(odd(kSet7, k).sum(), 0.0, 1e-9) << k;
    }
}

TEST(OrientKernels7, PointSymmetryAndPairSymmetries) {
    for (int k = 0; k < 4; ++k) {
        const Kern e = even(kSet7, k);
        const Kern o = odd(kSet7, k);
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                ASSERT_EQ(e(6 - r, 6 - c), e(r, c)) << k << " " << r << "," << c;
                ASSERT_EQ(o(6 - r, 6 - c), -o(r, c)) << k << " " << r << "," << c;
            }
        }
    }
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            for (int k : {0, 2}) {  // mirror symmetric about the centre row and column
                ASSERT_EQ(even(kSet7, k)(r, 6 - c), even(kSet7, k)(r, c)) << k << " " << r << "," << c;
                ASSERT_EQ(even(kSet7, k)(6 - r, c), even(kSet7, k)(r, c)) << k << " " << r << "," << c;
            }
            ASSERT_EQ(odd(kSet7, 2)(r, c), odd(kSet7, 0)(c, 6 - r)) << r << "," << c;  // turned by 90 deg
            ASSERT_EQ(even(kSet7, 3)(c, r), even(kSet7, 3)(r, c)) << r << "," << c;    // main diagonal
            ASSERT_EQ(odd(kSet7, 3)(c, r), odd(kSet7, 3)(r, c)) << r << "," << c;
        }
    }
}

TEST(OrientKernels7, LargestOddValuesLieOnTheTunedSide) {
    EXPECT_EQ(argmax(odd(kSet7, 0)), std::make_pair(3, 4));
    EXPECT_EQ(odd(kSet7, 0)(3, 4), 0.13880756f);
    EXPECT_EQ(argmax(odd(kSet7, 2)), std::make_pair(2, 3));
    EXPECT_EQ(argmax(odd(kSet7, 1)), std::make_pair(3, 4));
    EXPECT_GT(odd(kSet7, 1)(2, 3), 0.129f);  // the other of its two largest values
    EXPECT_EQ(argmax(odd(kSet7, 3)), std::make_pair(2, 3));
    EXPECT_EQ(odd(kSet7, 3)(3, 2), odd(kSet7, 3)(2, 3));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(odd(kSet7, 0)(i, 3), 0.0f) << i;      // zero along the centre column
        EXPECT_EQ(odd(kSet7, 2)(3, i), 0.0f) << i;      // zero along the centre row
        EXPECT_EQ(odd(kSet7, 3)(i, 6 - i), 0.0f) << i;  // zero along the anti-diagonal
        EXPECT_LT(std::fabs(odd(kSet7, 1)(i, i)), 3e-5f) << i;
    }
}

TEST(OrientKernels7, EvenRidgesRunAcrossTheTunedDirection) {
    for (int i = 0; i < 7; ++i) {
        EXPECT_GT(even(kSet7, 0)(i, 3), 0.0f) << i;      // centre column
        EXPECT_GT(even(kSet7, 1)(i, i), 0.0f) << i;      // main diagonal
        EXPECT_GT(even(kSet7, 2)(3, i), 0.0f) << i;      // centre row
        EXPECT_GT(even(kSet7, 3)(i, 6 - i), 0.0f) << i;  // anti-diagonal
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(argmax(even(kSet7, k)), std::make_pair(3, 3)) << k;
}

// ---- 9 x 9 set ----------------------------------------------------------------------

TEST(OrientKernels9, CentreRowsAndColumnOfPairZero) {
    const std::vector<float> evenRow = {-0.00698867f, 0.00341986f, -0.00910006f, -0.03247526f, 0.09429121f,
                                        -0.03247526f, -0.00910006f, 0.00341986f, -0.00698867f};
    const std::vector<float> evenColumn = {0.02108813f, 0.03505172f, 0.05774917f, 0.08280587f, 0.09429121f,
                                           0.08280587f, 0.05774917f, 0.03505172f, 0.02108813f};
    const std::vector<float> oddRow = {0.01174355f, -0.01798907f, 0.03014566f, -0.06478970f, 0.0f,
                                       0.06478970f, -0.03014566f, 0.01798907f, -0.01174355f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(even(kSet9, 0)(4, i), evenRow[i]) << i;
        EXPECT_EQ(even(kSet9, 0)(i, 4), evenColumn[i]) << i;
        EXPECT_EQ(odd(kSet9, 0)(4, i), oddRow[i]) << i;
        EXPECT_EQ(odd(kSet9, 0)(i, 4), 0.0f) << i;
    }
}

TEST(OrientKernels9, SymmetriesBetweenAndWithinPairs) {
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            for (int k = 0; k < 8; ++k) {
                ASSERT_EQ(even(kSet9, k)(8 - r, 8 - c), even(kSet9, k)(r, c)) << k << " " << r << "," << c;
                ASSERT_EQ(odd(kSet9, k)(8 - r, 8 - c), -odd(kSet9, k)(r, c)) << k << " " << r << "," << c;
            }
            ASSERT_EQ(odd(kSet9, 4)(r, c), odd(kSet9, 0)(c, 8 - r)) << r << "," << c;
            ASSERT_EQ(even(kSet9, 7)(r, c), even(kSet9, 5)(c, r)) << r << "," << c;
            ASSERT_EQ(odd(kSet9, 7)(r, c), odd(kSet9, 5)(c, r)) << r << "," << c;
        }
    }
}

TEST(OrientKernels9, SumsAndRange) {
    const double evenSums[8] = {0.073191, 0.115060, 0.174837, 0.115247, 0.073849, 0.115247, 0.174839, 0.115247};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(even(kSet9, k).sum(), evenSums[k], 1e-6) << k;
        EXPECT_NEAR(odd(kSet9, k).sum(), 0.0, 1e-9) << k;
    }
    for (float v : orientKernels.set9) {
        EXPECT_GE(v, -0.07797919f);
        EXPECT_LE(v, 0.09655194f);
    }
}

// Pair k of p pairs is tuned to k x 180/p degrees: gratings in that direction
// give the largest odd response and the largest pair energy.
TEST(OrientKernels, PairsAnswerTheirDirection) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(tunedDirections(kSet9, k), std::make_pair(2 * k, 2 * k)) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tunedDirections(kSet7, k), std::make_pair(4 * k, 4 * k)) << k;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(argmax(even(kSet9, k)), std::make_pair(4, 4)) << k;
}
