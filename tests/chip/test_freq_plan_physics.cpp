// The frequency plan against physics instead of its own formulas: a DDS output generated sample by sample (a 32-bit
// phase accumulator stepping by the exact word, the sine of its phase, a weak polynomial nonlinearity for the
// harmonics, a zero-order hold simulated by holding each sample for R points of a finer grid), transformed with
// FFTW, must have its peaks where the plan puts the lines and its images at the plan's sin(x)/x levels.
//
// Coherent sampling keeps every line on one FFT bin: a word q · 2^20 (q odd) repeats after L = 4096 samples, and
// every line of its plan is a whole number of bins fs / L. No window, no leakage, so a bin's magnitude is the
// line's amplitude.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "chip/FreqPlan.h"

namespace {

constexpr int kLBits = 12;
constexpr int L = 1 << kLBits;                         // samples per period of the output
constexpr uint64_t kStepsPerBin = kPlanFullScale / L;  // 2^20
// The hold's finer grid: R points per sample. The simulated hold's response differs from the continuous one by
// R·sin(πx/(R·fs)) / (πx/fs), 0.03 dB at 3·fs for R = 64.
constexpr int R = 64;
constexpr double kFs = 250;
// y = s + a2·s² + ... + a5·s⁵: harmonics 2 to 5 between -66 and -84 dBc, as a DAC's might be.
constexpr double kPoly[] = {0, 1, 1e-3, 5e-4, 2e-4, 1e-4};
constexpr int kHighestOrder = 5;

// The DAC's codes: the accumulator's phase through the sine and the nonlinearity.
std::vector<double> DacSamples(uint32_t word) {
  std::vector<double> y(L);
  uint32_t acc = 0;
  for (int n = 0; n < L; ++n, acc += word) {
    const double s = std::sin(2 * std::numbers::pi * acc / static_cast<double>(kPlanFullScale));
    double v = 0;
    for (int p = kHighestOrder; p >= 0; --p) v = v * s + kPoly[p];
    y[static_cast<size_t>(n)] = v;
  }
  return y;
}

// Magnitudes of the real FFT of `x`, bins 0..n/2.
std::vector<double> Spectrum(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> in(x);
  std::vector<std::complex<double>> out(static_cast<size_t>(n / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> mag(out.size());
  for (size_t i = 0; i < out.size(); ++i) mag[i] = std::abs(out[i]);
  return mag;
}

struct Measured {
  std::vector<double> ideal;  // the samples themselves: an ideal DAC's output (bins 0..L/2)
  std::vector<double> held;   // the held output on the fine grid, scaled so that a hold of gain 1 matches `ideal`
};

Measured Measure(uint32_t word) {
  const std::vector<double> y = DacSamples(word);
  std::vector<double> fine;
  fine.reserve(static_cast<size_t>(L) * R);
  for (const double v : y) fine.insert(fine.end(), R, v);
  Measured m{Spectrum(y), Spectrum(fine)};
  for (double& v : m.held) v /= R;
  return m;
}

size_t Bin(uint64_t steps) {
  EXPECT_EQ(steps % kStepsPerBin, 0u) << "a line off the FFT grid";
  return static_cast<size_t>(steps / kStepsPerBin);
}

// The bins of `mag` in [from, to] above `floor` times the reference, DC left out (the even powers' offset is not a
// spur the plan places).
std::set<size_t> Peaks(const std::vector<double>& mag, size_t from, size_t to, double ref, double floorDb) {
  std::set<size_t> peaks;
  const double floor = ref * std::pow(10, floorDb / 20);
  for (size_t b = std::max<size_t>(from, 1); b <= to && b < mag.size(); ++b)
    if (mag[b] > floor) peaks.insert(b);
  return peaks;
}

TEST(FreqPlanPhysics, PeaksAndImageLevelsMatchTheSimulatedDac) {
  struct Case {
    const char* what;
    uint32_t q;  // word = q · 2^20
  } cases[] = {
      {"100.04 MHz", 1639},
      {"just below fs/3: 2f and 4f fold one bin from the carrier", 1365},
      {"just above fs/4: 3f and 5f fold near it", 1025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t word = c.q * static_cast<uint32_t>(kStepsPerBin);
    const auto plan = MakeFreqPlan(word, kFs, {.harmonics = 15, .zones = 6, .bandMHz = 1});
    ASSERT_TRUE(plan);
    const Measured m = Measure(word);
    const double carrier = m.ideal[Bin(plan->carrierSteps)];

    // The first zone holds the carrier and the harmonics the nonlinearity makes, folded where the plan says, and
    // nothing else down to -200 dBc (the orders above 5 have no amplitude here).
    std::set<size_t> expected{Bin(plan->carrierSteps)};
    for (const PlanHarmonic& h : plan->harmonics)
      if (h.order <= kHighestOrder) expected.insert(Bin(h.steps));
    EXPECT_EQ(Peaks(m.held, 0, L / 2, carrier, -200), expected);

    // From 0 to 3·fs the strong lines are the carrier and its images, exactly the plan's, each at the level of the
    // plan's envelope within 0.1 dB of an ideal DAC's output at f.
    std::set<size_t> images;
    for (const PlanImage& im : plan->images) {
      images.insert(Bin(im.steps));
      const double measuredDb = 20 * std::log10(m.held[Bin(im.steps)] / carrier);
      EXPECT_NEAR(measuredDb, im.levelDb, 0.1) << "image n = " << im.n << ", sign " << im.sign;
    }
    EXPECT_EQ(images.size(), 6u);
    EXPECT_EQ(Peaks(m.held, 0, 3 * L, carrier, -40), images);
  }
}

}  // namespace
