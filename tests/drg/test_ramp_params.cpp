// Ramp fields against their words and register bits, the entry rules with their clipping messages, and the
// ramp-rate conversions, at a 250 MHz system clock unless a case says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Notifier.h"
#include "chip/NumberText.h"
#include "chip/modRampParams.h"
#include "tests/common/SimRigTest.h"

namespace {

// Makes "." the decimal separator for as long as the object lives and then restores the source
// found before, so that the expected texts do not depend on the system's locale.
struct Dot {
  Dot() {
    prev = SetDecimalSepSource([] { return std::string("."); });
  }
  ~Dot() { SetDecimalSepSource(prev); }
  std::function<std::string()> prev;
};

// Collects the message boxes in notes so that they can be counted and read. scope refers to notes
// and is declared after it, so it is destroyed first and the notifier is never left pointing at a
// dead object.
class RampEntryTest : public ::testing::Test {
 protected:
  Dot dot;
  RecordingNotifier notes;
  ScopedNotifier scope{notes};
};

// Each row is typed text, the word it becomes and the text shown for that word. At 250 MHz, 10 MHz
// is 171798691.84, rounded to 171798692, which reads back as 10.000000009. A phase is counted in
// 360/16384 degrees, so 90 gives 4096. An interval is counted in 1/250 µs, with halves going to
// the even word: 0.002 µs is 0.5 and becomes 0.
TEST_F(RampEntryTest, EveryFieldKindFollowsItsRule) {
  struct Case {
    RampField field;
    const char* typed;
    long long word;
    const char* shown;
    const char* title;  // the message shown first, "" for none
  } cases[] = {
      {RampField::Freq0, "10", 171798692, "10.000000009", ""},
      {RampField::RisingDFW, "0.001", 17180, "0.001000008", ""},
      {RampField::Freq1, "250", 4294967295, "249.999999942", "Output Frequency to High!!!"},
      {RampField::Freq1, "249.99999998", 4294967295, "249.999999942", ""},  // the nearest word would be 2^32
      {RampField::FallingDFW, "abc", 0, "0.000000000", ""},
      // A pasted sign never becomes a two's complement: clipped to 0, with the bound named.
      {RampField::FallingDFW, "-10", 0, "0.000000000", "Output Frequency Too Low!!!"},
      {RampField::Phase0, "90", 4096, "90.000", ""},
      {RampField::Phase1, "359.978", 16383, "359.978", ""},
      {RampField::Phase1, "359.9785", 16383, "359.978", "Maximum Phase Offset Exceeded!!!"},
      {RampField::RisingDPW, "360", 16383, "359.978", "Maximum Phase Offset Exceeded!!!"},
      {RampField::FallingDPW, "x", 0, "0.000", ""},
      {RampField::RisingRR, "300", 65535, "262.1400", "Maximum Ramp Rate Time Exceeded!!!"},
      {RampField::RisingRR, "262.14", 65535, "262.1400", ""},
      {RampField::FallingRR, "0.002", 0, "0.0000", ""},
      {RampField::FallingRR, "0.006", 2, "0.0080", ""},  // 1.5 -> 2
      {RampField::FallingRR, "0.010", 2, "0.0080", ""},  // 2.5 -> 2
      {RampField::RisingRR, "1", 250, "1.0000", ""},
      {RampField::RisingRR, "", 0, "0.0000", ""},
  };
  for (const auto& c : cases) {
    // Messages are cleared for each row, so a box counted below belongs to that row alone.
    notes.Clear();
    const RampEntry e = ApplyRampEntry(FieldInfo(c.field), c.typed, 250);
    EXPECT_EQ(e.word, c.word) << FieldInfo(c.field).name << " " << c.typed;
    EXPECT_EQ(e.text, c.shown) << FieldInfo(c.field).name << " " << c.typed;
    // An empty title marks a row that must stay silent. 249.99999998 is one: its nearest word
    // would be 2^32, and it is brought down to 4294967295 without a message because the value
    // typed is below the clock.
    if (*c.title) {
      // The count is asserted before the first box is read, as there may be none.
      ASSERT_EQ(notes.boxes.size(), 1u) << c.typed;
      EXPECT_EQ(notes.boxes[0].title, c.title);
      EXPECT_EQ(notes.boxes[0].icon, MsgIcon::Information);
    } else {
      EXPECT_TRUE(notes.boxes.empty()) << c.typed;
    }
  }
}

TEST_F(RampEntryTest, ClippingMessagesSayTheRangeInTheFieldsUnits) {
  // Both values lie above their range: 65535 / 250 is 262.14 µs, and 16383 * 360 / 16384 is
  // 359.978 degrees. The boxes are recorded in the order of the two calls.
  ApplyRampEntry(FieldInfo(RampField::FallingRR), "300", 250);
  ApplyRampEntry(FieldInfo(RampField::Phase0), "400", 250);
  ASSERT_EQ(notes.boxes.size(), 2u);
  // The upper bound first, then a space before the plain lower bound; µs, not ns.
  EXPECT_EQ(notes.boxes[0].text,
            "The vaid range for the Rising Sweep Ramp Rate Time is 262.1400µs to  0µs .\r\n"
            "The value entered will be clipped!");
  EXPECT_EQ(notes.boxes[1].text,
            "The vaid range for the Phase Offset is 0.000 Deg to 359.978 Deg.\r\nThe value entered has been clipped!");
}

// Register strings start with the highest bit, and several fields share one register, so replacing
// a word must leave the neighbouring bits as they were. Starting from all ones shows any bit
// cleared by mistake.
TEST(RampFieldBits, OneFieldChangesOnlyItsOwnBits) {
  const std::string reg6 = std::string(32, '1') + std::string(32, '1');  // every bit set
  // Phase 0 = 90 degrees: bits 31..18 become 01000000000000, the other 50 bits stay.
  const std::string p0 = WithFieldWord(reg6, FieldInfo(RampField::Phase0), 4096);
  EXPECT_EQ(p0, std::string(32, '1') + "01000000000000" + std::string(18, '1'));
  EXPECT_EQ(FieldWord(p0, FieldInfo(RampField::Phase0)), 4096);
  // Phase 0 and Freq 0 overlap: 4096 shifted up by 18 is 40000000h, and the 18 untouched ones
  // below it add 3FFFFh.
  EXPECT_EQ(FieldWord(p0, FieldInfo(RampField::Freq0)), 0x4003FFFF);  // the frequency view of the same bits
  // Phase 1 takes the top 14 bits, 63..50, and 16383 fills them all.
  const std::string p1 = WithFieldWord(std::string(64, '0'), FieldInfo(RampField::Phase1), 16383);
  EXPECT_EQ(p1, std::string(14, '1') + std::string(50, '0'));
  // Freq 1 is the upper 32 bits, so the lower half, with the phase just written, has to stay.
  const std::string f1 = WithFieldWord(p0, FieldInfo(RampField::Freq1), 171798692);
  EXPECT_EQ(f1.substr(32), p0.substr(32));
  EXPECT_EQ(FieldWord(f1, FieldInfo(RampField::Freq1)), 171798692);
  // A 32-bit register this time: the falling rate is its upper 16 bits, where 250 (11111010b)
  // replaces the old 1, while the 1 in the lower half stays.
  const std::string reg8 = WithFieldWord("00000000000000010000000000000001", FieldInfo(RampField::FallingRR), 250);
  EXPECT_EQ(reg8, "00000000111110100000000000000001");
  EXPECT_EQ(WithFieldWord("0101", FieldInfo(RampField::Freq1), 5), "0101") << "too short: unchanged";
}

// The position in the table must equal the value of the enum, so a field added or moved in one has
// to be moved in the other. A negative lsb would mean that a field is wider than the bits below
// its top.
TEST(RampFieldTable, NamesTheTenFieldsOnce) {
  for (size_t i = 0; i < kRampFields.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(kRampFields[i].field), i);
    EXPECT_GE(kRampFields[i].lsb(), 0);
  }
  EXPECT_STREQ(FieldInfo(RampField::FallingRR).name, "txtLSFallingRR");
  // 14 bits wide with its lowest at bit 50, so it ends at bit 63, the top of a 64-bit register.
  EXPECT_EQ(FieldInfo(RampField::FallingDPW).lsb(), 50);
}

// The stored clock outlives a test, and one test below relies on none being stored. Clearing it in
// the destructor works even when an assertion ends the test early.
class RampRateTest : public RampEntryTest {
 protected:
  ~RampRateTest() override { SetRRSysClk(std::nullopt); }
};

// Both pairs must give the same results: the word is interval times clock in MHz, rounded with
// halves to even, and the time is word over clock. There is no upper limit at this level: 1E3 at
// 250 MHz gives 250000, beyond the 65535 at which ApplyRampEntry clips. Text that is no number
// gives 0 without a message.
TEST_F(RampRateTest, BothPairsShareOneArithmetic) {
  struct Case {
    const char* interval;
    double clock;
    int word;
  } cases[] = {{"0.002", 250, 0}, {"0.006", 250, 2},    {"0.010", 250, 2},   {"262.14", 250, 65535},
               {"1", 1000, 1000}, {"1E3", 250, 250000}, {"nonsense", 250, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CalculateRRWord(c.interval, c.clock), c.word) << c.interval;
    EXPECT_EQ(CalculateRAMRRWord(c.interval, c.clock), c.word) << c.interval;
  }
  EXPECT_DOUBLE_EQ(CalculateRRTime(250, 250), 1.0);
  EXPECT_DOUBLE_EQ(CalculateRAMRRTime(65535, 250), 262.14);
  EXPECT_EQ(FormatRRTime(CalculateRRTime(65535, 250)), "262.1400");
  EXPECT_TRUE(notes.boxes.empty());
}

// NaN and infinity both count as no number. Each function returns 0 and reports one box of its
// own.
TEST_F(RampRateTest, AClockThatIsNoNumberIsReportedUnderEachProceduresName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CalculateRRTime(100, nan), 0.0);
  EXPECT_EQ(CalculateRRWord("1", nan), 0);
  EXPECT_EQ(CalculateRAMRRTime(100, std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(CalculateRAMRRWord("1", nan), 0);
  ASSERT_EQ(notes.boxes.size(), 4u);
  // In the order of the four calls above, since box i is compared with name i.
  const char* names[] = {"CalculateRRTime", "CalculateRRWord", "CalculateRAMRRTime", "CalculateRAMRRWord"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(notes.boxes[i].title, "Invalid Parameter Passed");
    EXPECT_EQ(notes.boxes[i].text, std::string("Error: ") + names[i] + "()\r\nInvalid system clock value.");
    EXPECT_EQ(notes.boxes[i].icon, MsgIcon::Critical);
  }
}

// A clock of 0, or none stored yet, has no period to count: 0 and no division, never an infinite text.
TEST_F(RampRateTest, WithoutAClockPeriodTheResultIsZero) {
  // Dividing by this clock would give infinity, so 0 must be caught before the division.
  EXPECT_EQ(CalculateRRTime(65535, 0.0), 0.0);
  EXPECT_EQ(CalculateRRWord("10", 0.0), 0);
  // Called without a clock, the RAM pair uses the one stored by SetRRSysClk.
  EXPECT_EQ(CalculateRAMRRTime(250), 0.0);  // nothing stored yet
  EXPECT_EQ(CalculateRAMRRWord("1"), 0);
  const RampEntry e = ApplyRampEntry(FieldInfo(RampField::RisingRR), "5", 0);
  EXPECT_EQ(e.word, 0);
  EXPECT_EQ(e.text, "0.0000");
  // Once 250 is stored, the same calls give 250 / 250 = 1 µs and the word 250. The stored value is
  // only a default: with 500 passed in, 250 counts take 0.5 µs.
  SetRRSysClk(250);
  EXPECT_DOUBLE_EQ(CalculateRAMRRTime(250), 1.0);
  EXPECT_EQ(CalculateRAMRRWord("1"), 250);
  EXPECT_DOUBLE_EQ(CalculateRAMRRTime(250, 500), 0.5) << "a given clock wins";
}

// The words stay fixed and only the clock changes. 171798692 is a tenth of the frequency at 25 MHz
// and is shown with one more decimal; 250 counts take 2 µs at 125 MHz. A phase is a share of the
// full circle, 8192 / 16384 * 360 = 180, whatever the clock.
TEST(RampFieldText, FollowsTheClockForFrequenciesAndIntervalsOnly) {
  Dot dot;
  EXPECT_EQ(FieldText(FieldInfo(RampField::Freq0), 171798692, 250), "10.000000009");
  EXPECT_EQ(FieldText(FieldInfo(RampField::Freq0), 171798692, 25), "1.0000000009");
  EXPECT_EQ(FieldText(FieldInfo(RampField::RisingRR), 250, 125), "2.0000");
  EXPECT_EQ(FieldText(FieldInfo(RampField::Phase1), 8192, 25), "180.000");
  EXPECT_EQ(PlainNumberText(262.14), "262.14");
  // Small values are written out in full, never with an exponent.
  EXPECT_EQ(PlainNumberText(1e-7), "0.0000001");
}

class RampFieldsOnBoard : public SimRigTest {
 protected:
  Dot dot;
};

// Writing a field changes the new register map only; the current map must keep its zeros.
TEST_F(RampFieldsOnBoard, WritesGoToRegMapNewOnly) {
  // All ones, so that a write reaching beyond the 14 phase bits would show as zeros, either in the
  // string or in Freq 1, which must still read 2^32 - 1.
  bd->RegMapNew().SetRegValue(6, std::string(64, '1'));
  WriteFieldWord(*bd, RampField::Phase0, 4096);
  EXPECT_EQ(NewReg(6), std::string(32, '1') + "01000000000000" + std::string(18, '1'));
  EXPECT_EQ(ReadFieldWord(*bd, RampField::Phase0), 4096);
  EXPECT_EQ(ReadFieldWord(*bd, RampField::Freq1), 4294967295);
  EXPECT_EQ(CurReg(6), std::string(64, '0'));
}

}  // namespace
