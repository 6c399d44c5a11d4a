// The DRG window's programmable modulus group (operating mode 2) and the ramp preview window, on a simulated board
// with real key and mouse events.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "chip/NumberText.h"
#include "drg/frmDRG.h"
#include "drg/frmRampPreview.h"
#include "regmap/modNumBase.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"

namespace {

// The modulus fields flag a bad value by changing the Text role of their palette, so the tests
// read the colour back from there.
QColor TextColour(const QLineEdit* box) { return box->palette().color(QPalette::Text); }
// Red, in the shade that reads on the box.
bool IsRed(const QColor& c) { return c.hslHue() == 0 && c.hslSaturation() == 255; }

// Fixture for the modulus group: the window is opened with the mode value given to DRGWindowTest,
// and a derived fixture can pass another. The tests type into win, then compare the fields, the
// words in the new register map and the board's M and N, which must all agree after each entry.
class ModulusGroupTest : public DRGWindowTest {
 protected:
  explicit ModulusGroupTest(std::initializer_list<int> mode = {28}) : DRGWindowTest(mode) {}
  // Cuts a 32-bit word out of a register and returns it as eight hex digits. Register strings
  // start with their highest bit, so bit msb sits at index size - 1 - msb: in the 64-bit register
  // 6, msb 31 starts at index 32 (bits 31..0) and msb 63 at index 0. An msb below 31 would run
  // past the end of the string and yield fewer bits.
  std::string Hex(int reg, int msb) {
    const std::string r = NewReg(reg);
    return cbaseBinStr2Hex(r.substr(r.size() - 1 - msb, 32), 8);
  }
};

// With every register zero the limit, and so N, is 0. The window must show a frequency of 0 here
// instead of failing on the division by N.
TEST_F(ModulusGroupTest, AllZeroRegistersShowZeroInRed) {
  EXPECT_TRUE(win->sfPMSetup->isVisible());
  EXPECT_EQ(win->txtMDivVal->text(), "0");
  EXPECT_EQ(win->txtNDivVal->text(), "0");
  EXPECT_EQ(win->txtOutputFreqPM->text(), "0.000000000");
  EXPECT_TRUE(IsRed(TextColour(win->txtMDivVal)));
  EXPECT_TRUE(IsRed(TextColour(win->txtNDivVal)));
}

// 2^32 / 3 is 1431655765 remainder 1, which gives the base word 55555555h and the step 1, while
// the limit is N itself. The remainder is what makes the output exactly 250 / 3 MHz.
TEST_F(ModulusGroupTest, TypedDividersGiveTheRegisterWords) {
  TypeEnter(win->txtMDivVal, "1");
  EXPECT_TRUE(win->txtNDivVal->hasFocus()) << "Enter in M moves to N";
  TypeEnter(win->txtNDivVal, "3");
  EXPECT_TRUE(win->cmdLoad->hasFocus());
  EXPECT_EQ(win->txtBaseFTW->text(), "55555555");
  EXPECT_EQ(win->txtModLimit->text(), "00000003");
  EXPECT_EQ(win->txtModStep->text(), "00000001");
  EXPECT_EQ(win->txtOutputFreqPM->text(), "83.333333333");
  // The base word goes to bits 31..0 of register 6, the limit to bits 63..32 of the same register,
  // and the step to bits 31..0 of register 7.
  EXPECT_EQ(Hex(6, 31), "55555555");
  EXPECT_EQ(Hex(6, 63), "00000003");
  EXPECT_EQ(Hex(7, 31), "00000001");
  EXPECT_EQ(bd->M(), Decimal(1));
  EXPECT_EQ(bd->N(), Decimal(3));
  // 1/3 is already in lowest terms, so there is nothing to reduce.
  EXPECT_FALSE(win->cmdReduce->isVisible());
}

// For 2/6 the base word is 55555555h as for 1/3, but the step is 2 * 2^32 - 6 * 1431655765 = 2 and
// the limit 6. Reducing must therefore rewrite the limit and the step, while the base word and the
// frequency stay.
TEST_F(ModulusGroupTest, ReduceStoresTheReducedPairWhereLoadSendsIt) {
  TypeEnter(win->txtMDivVal, "2");
  TypeEnter(win->txtNDivVal, "6");
  EXPECT_TRUE(win->cmdReduce->isVisible());
  EXPECT_TRUE(win->lblReduceHilight->isVisible());
  // Checked before the click, so that the 3 found afterwards is known to come from Reduce and not
  // from the typing.
  EXPECT_EQ(Hex(6, 63), "00000006");
  QTest::mouseClick(win->cmdReduce, Qt::LeftButton);
  EXPECT_EQ(win->txtMDivVal->text(), "1");
  EXPECT_EQ(win->txtNDivVal->text(), "3");
  EXPECT_EQ(win->txtModLimit->text(), "00000003");
  EXPECT_EQ(win->txtModStep->text(), "00000001");
  EXPECT_FALSE(win->cmdReduce->isVisible());
  // The registers and the board's pair follow the fields (the frequency is the same).
  EXPECT_EQ(Hex(6, 63), "00000003");
  EXPECT_EQ(Hex(7, 31), "00000001");
  EXPECT_EQ(bd->N(), Decimal(3));
  EXPECT_EQ(win->txtOutputFreqPM->text(), "83.333333333");
}

TEST_F(ModulusGroupTest, DesiredFrequencyGivesTheRatio) {
  // Ones in the upper half of register 7 show whether writing the step touches bits outside its
  // own 32.
  bd->RegMapNew().SetRegValue(7, std::string(32, '1') + std::string(32, '0'));
  // 10 / 250 is 1/25 in lowest terms. 2^32 / 25 is 171798691 (0A3D70A3h) remainder 21, hence the
  // step 15h, and the limit 25 is 19h.
  TypeEnter(win->txtOutputFreqPM, "10");
  EXPECT_EQ(win->txtMDivVal->text(), "1");
  EXPECT_EQ(win->txtNDivVal->text(), "25");
  EXPECT_EQ(win->txtBaseFTW->text(), "0A3D70A3");
  EXPECT_EQ(win->txtModStep->text(), "00000015");
  EXPECT_EQ(win->txtModLimit->text(), "00000019");
  EXPECT_EQ(win->txtOutputFreqPM->text(), "10.000000000");
  EXPECT_EQ(NewReg(7).substr(0, 32), std::string(32, '1')) << "bits 63..32 of register 7 kept";

  // 300 / 250 reduces to 6/5. M above N marks M alone, since N by itself is in range.
  TypeEnter(win->txtOutputFreqPM, "300");
  EXPECT_EQ(win->txtMDivVal->text(), "6");
  EXPECT_EQ(win->txtNDivVal->text(), "5");
  EXPECT_TRUE(IsRed(TextColour(win->txtMDivVal))) << "above the clock: accepted and flagged";
  EXPECT_FALSE(IsRed(TextColour(win->txtNDivVal)));

  // A frequency of 0 has no divide ratio, so the three words are cleared but M and N keep the 6/5
  // of the entry before. The upper half of register 7 survives this path too.
  TypeEnter(win->txtOutputFreqPM, "0");
  for (QLineEdit* b : {win->txtBaseFTW, win->txtModLimit, win->txtModStep}) EXPECT_EQ(b->text(), "00000000");
  EXPECT_EQ(NewReg(6), std::string(64, '0'));
  EXPECT_EQ(NewReg(7), std::string(32, '1') + std::string(32, '0'));
  EXPECT_EQ(win->txtMDivVal->text(), "6") << "M and N stay";
}

TEST_F(ModulusGroupTest, RangeFlagsAndFallbacks) {
  TypeEnter(win->txtMDivVal, "1");
  // 2^32 is the largest N that is not flagged. One more, 4294967297, is 100000001h: nine hex
  // digits, of which the limit field shows the last eight.
  TypeEnter(win->txtNDivVal, "4294967296");
  EXPECT_FALSE(IsRed(TextColour(win->txtNDivVal)));
  TypeEnter(win->txtNDivVal, "4294967297");
  EXPECT_TRUE(IsRed(TextColour(win->txtNDivVal)));
  EXPECT_TRUE(IsRed(TextColour(win->txtModLimit)));
  EXPECT_EQ(win->txtModLimit->text(), "00000001") << "only the last 8 hex digits";

  // The field is emptied by hand because the next keys must meet an empty box: if the filter let
  // one of them through, the text would no longer be empty.
  win->txtMDivVal->setFocus();
  win->txtMDivVal->selectAll();
  QTest::keyClick(win->txtMDivVal, Qt::Key_Delete);
  QTest::keyClicks(win->txtMDivVal, "a-+ ");  // the filter lets none of these in
  EXPECT_EQ(win->txtMDivVal->text(), "");
  // Enter in an empty field puts in a default, 1 for M and 2 for N, and the N default reaches the
  // register like a typed value.
  QTest::keyClick(win->txtMDivVal, Qt::Key_Return);
  EXPECT_EQ(win->txtMDivVal->text(), "1");
  win->txtNDivVal->setFocus();
  win->txtNDivVal->selectAll();
  QTest::keyClick(win->txtNDivVal, Qt::Key_Delete);
  QTest::keyClick(win->txtNDivVal, Qt::Key_Return);
  EXPECT_EQ(win->txtNDivVal->text(), "2");
  EXPECT_EQ(Hex(6, 63), "00000002");
  TypeEnter(win->txtNDivVal, "007");
  EXPECT_EQ(win->txtNDivVal->text(), "7") << "leading zeros dropped";
}

// 27-digit dividers whose ratio is ordinary: their product with the clock is beyond the decimal range, the frequency
// is not.
TEST_F(ModulusGroupTest, HugeDividersWithAnOrdinaryRatioShowTheirFrequency) {
  // The ratio is 32/33, and 250 * 32/33 is 242.4242 MHz, although M * 250 alone would be 8 *
  // 10^28.
  TypeEnter(win->txtMDivVal, "320000000000000000000000000");
  TypeEnter(win->txtNDivVal, "330000000000000000000000000");
  EXPECT_EQ(win->txtOutputFreqPM->text(), "242.424242424");
  EXPECT_TRUE(IsRed(TextColour(win->txtNDivVal)));  // far too large for the register
}

// Each flag says why in its tip, and the window keeps its width while Reduce comes and goes.
TEST_F(ModulusGroupTest, FlagsSayWhyAndReduceLeavesTheWidth) {
  // Each row names the pair to type, the box to look at and a piece of its tip. The first two rows
  // use the same pair because an N above 2^32 marks both the N field and the limit field made from
  // it.
  const struct {
    const char *m, *n;
    QLineEdit* box;
    const char* why;
  } cases[] = {{"1", "4294967297", win->txtNDivVal, "above 2^32"},
               {"1", "4294967297", win->txtModLimit, "above 2^32"},
               {"1", "0", win->txtNDivVal, "N is 0"},
               {"5", "3", win->txtMDivVal, "M is above N"}};
  // The rows run in one window without a reset, so each pair also has to replace the flags left by
  // the pair before it. The tip is read only once both fields are entered.
  for (const auto& c : cases) {
    TypeEnter(win->txtMDivVal, c.m);
    TypeEnter(win->txtNDivVal, c.n);
    EXPECT_TRUE(c.box->toolTip().contains(c.why)) << c.m << "/" << c.n << ": " << c.box->toolTip().toStdString();
  }
  // 1/3 is in range and in lowest terms: it has to clear the tip left by 5/3, and it hides Reduce,
  // so the width stored next is the one without the button.
  TypeEnter(win->txtMDivVal, "1");
  TypeEnter(win->txtNDivVal, "3");
  EXPECT_TRUE(win->txtMDivVal->toolTip().isEmpty()) << "nothing flagged, no tip";
  const int width = win->width();
  TypeEnter(win->txtMDivVal, "2");
  TypeEnter(win->txtNDivVal, "4");
  ASSERT_TRUE(win->cmdReduce->isVisible());
  // A layout change caused by showing or hiding the button may still be waiting in the event
  // queue; without this call the width could be read too early and the check would pass for
  // nothing.
  QApplication::processEvents();
  EXPECT_EQ(win->width(), width) << "Reduce appearing";
  QTest::mouseClick(win->cmdReduce, Qt::LeftButton);
  ASSERT_FALSE(win->cmdReduce->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(win->width(), width) << "Reduce going";
}

// A fractional M read back from the registers shows in full, from its start, and its tip says why it is marked.
TEST_F(ModulusGroupTest, AFractionalMShowsWhole) {
  // Base FTW 55555555h, MOD step 2, MOD limit 3: M/N = (3 * 55555555h + 2) / 2^32 / 3, M = 1 + 2^-32.
  bd->RegMapNew().SetRegValue(6, std::string(30, '0') + "11" + "01010101010101010101010101010101");
  // With this step M is 4294967297 / 4294967296, and 1 / 2^32 is about 2.328306436e-10, the digits
  // looked for below.
  bd->RegMapNew().SetRegValue(7, std::string(62, '0') + "10");
  // The registers were set directly, past the window's fields, so the window has to be told to
  // read them again.
  win->RefreshFormVals();
  QApplication::processEvents();
  QLineEdit* m = win->txtMDivVal;
  ASSERT_TRUE(m->text().startsWith("1.0000000002328306436")) << m->text().toStdString();
  // The text is measured in the field's own font and must fit with 8 pixels to spare.
  EXPECT_GE(m->width() - 8, m->fontMetrics().horizontalAdvance(m->text())) << "the whole value fits";
  EXPECT_EQ(m->cursorPosition(), 0) << "shown from its start";
  EXPECT_TRUE(m->toolTip().contains("not a whole number")) << m->toolTip().toStdString();
}

// The field shows 83.333333333, which is only the rounded frequency of 1/3. If merely leaving it
// counted as an entry, the text would be converted to 83333333333/250000000000 and the exact ratio
// would be lost.
TEST_F(ModulusGroupTest, PassingThroughTheFrequencyChangesNothing) {
  TypeEnter(win->txtMDivVal, "1");
  TypeEnter(win->txtNDivVal, "3");
  const std::string r6 = NewReg(6);
  win->txtOutputFreqPM->setFocus();
  QTest::keyClick(win->txtOutputFreqPM, Qt::Key_Tab);
  EXPECT_EQ(NewReg(6), r6);
  EXPECT_EQ(win->txtNDivVal->text(), "3");
}

// Opens the window with another mode value; the helpers are inherited, the modulus tests
// themselves are not run again.
class RampPreviewTest : public ModulusGroupTest {
 protected:
  RampPreviewTest() : ModulusGroupTest({11}) {}
};

// Opens the preview first and edits afterwards, so each figure checked has to arrive through an
// update of the open window.
TEST_F(RampPreviewTest, FollowsTheFieldsAndExports) {
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  frmRampPreview* p = win->RampPreviewWindow();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  EXPECT_FALSE(p->lblWarnings->text().isEmpty()) << "all zero: nothing moves";

  // At 250 MHz, 100 MHz is the word 1717986918 and the 10 MHz falling step 171798692, so the way
  // down takes 10 steps, the last one cut short by 2 words. The way up takes 101 steps of 1 µs,
  // which is 101 µs.
  TypeEnter(win->txtLSSweepFreq1, "100");
  TypeEnter(win->txtLSRisingDFW0, "1");
  TypeEnter(win->txtLSFallingDFW1, "10");
  TypeEnter(win->txtLSRisingRR, "1");
  TypeEnter(win->txtLSFallingRR, "2");
  EXPECT_TRUE(p->lblWarnings->text().isEmpty()) << p->lblWarnings->text().toStdString();
  // 1717986918 / 17179869 words: 100 whole steps and a clamped one.
  EXPECT_EQ(p->Preview().up.steps, 101u);
  EXPECT_EQ(p->tblFigures->item(0, 1)->text(), "101");
  EXPECT_EQ(p->tblFigures->item(0, 2)->text(), "10");
  EXPECT_EQ(p->tblFigures->item(1, 1)->text(), "101.0000 µs");
  QTest::mouseClick(win->optBiDir, Qt::LeftButton);
  EXPECT_EQ(p->lblDirection->text(), "Direction: Bi-Dir");
  // The rate word 250 stays while the clock falls to a tenth, so each step lasts 10 µs instead of
  // 1 and 101 steps take 1010 µs.
  bd->SetExternalClkFreq(25);
  win->UpdateFreqsAndRRs();
  EXPECT_EQ(p->tblFigures->item(1, 1)->text(), "1010.0000 µs") << "the clock change recomputes";

  QTemporaryDir dir;
  const std::string csv = dir.filePath("ramp.csv").toStdString();
  const std::string png = dir.filePath("ramp.png").toStdString();
  const std::string svg = dir.filePath("ramp.svg").toStdString();
  // The file dialogs are answered from this list in the order of the three clicks below. The two
  // image exports differ only in the file name, whose ending decides between a PNG and an SVG.
  notes.fileAnswers = {csv, png, svg};
  QTest::mouseClick(p->cmdExportCsv, Qt::LeftButton);
  QTest::mouseClick(p->cmdExportImage, Qt::LeftButton);
  QTest::mouseClick(p->cmdExportImage, Qt::LeftButton);
  QFile f(QString::fromStdString(csv));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readLine().startsWith("time_us,frequency_mhz,segment"));
  EXPECT_GT(QFile(QString::fromStdString(png)).size(), 1000);
  QFile s(QString::fromStdString(svg));
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  EXPECT_TRUE(s.readAll().contains("<svg"));
  // No message may be pending here, or the count of one after the failed export would prove
  // nothing.
  EXPECT_TRUE(notes.boxes.empty());

  // The folder does not exist, so the file cannot be opened; WriteCsv has to return false and also
  // tell the user.
  EXPECT_FALSE(p->WriteCsv(dir.filePath("missing/dir/x.csv").toStdString()));
  ASSERT_EQ(notes.boxes.size(), 1u) << "a failed export is reported";
}

}  // namespace
