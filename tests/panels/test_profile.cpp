// The Profile window on a simulated board, driven with key and mouse events: typed frequencies and phases land in
// their field of the 48-bit profile register with bits 47..46 kept, phase spins wrap and write the chip at once,
// choosing a profile switches the chip (pins, or register 0 with internal profile control) and moves the marking,
// LOAD/READ cover the eight registers, graying and marking follow direct switch mode, and the editors write back.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "chip/WordText.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/frmProfile.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/TitleFrame.h"

namespace {

constexpr const char* kFTW100 = "01100110011001100110011001100110";  // 100 MHz at 250 MHz
const std::string kPOW180 = "10000000000000";                        // 8192

// A profile register: bits 47..46, POW (14 bits), FTW (32 bits).
std::string ProfileReg(const std::string& top, const std::string& pow, const std::string& ftw) {
  // The text runs from the highest bit down, 2 + 14 + 32 = 48 characters. That is why substr(16)
  // further down yields the frequency word alone.
  return top + pow + ftw;
}

// Builds a 32-bit register text with the listed bits set. The highest bit comes first, so bit b
// sits at index 31 - b: bit 27 is character 4. Bits must lie in 0..31.
std::string Reg0(std::initializer_list<int> bits) {
  std::string s(32, '0');
  for (int b : bits) s[31 - b] = '1';
  return s;
}

// Shows a fresh window for each test and drives it through real input events. Profile k, counted
// from 0, belongs to register 9 + k, while the captions count from 1: index 2 is register 11 and
// "PROFILE 3".
class ProfileTest : public SimRigTest {
 protected:
  void SetUp() override {
    win = std::make_unique<frmProfile>();
    win->show();
    win->activateWindow();
    // The focus checks and the focus-driven commits need an active window; if it does not become
    // active, the test body is not run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Clicks into the box, replaces its text by typing and presses Enter.
  static void TypeAndEnter(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  void ClickSpin(int k, bool up) {
    // The two halves of the spin are child buttons found by object name, so renaming them breaks
    // this lookup.
    QTest::mouseClick(win->vscPhaseOSpinST[k]->findChild<QToolButton*>(up ? "up" : "down"), Qt::LeftButton);
  }
  void Choose(int k) {
    QRadioButton* opt = win->optProfileSel[k];
    // A radio button reacts only within its indicator and text, so a click in the middle of a wide
    // one could miss.
    QTest::mouseClick(opt, Qt::LeftButton, {}, QPoint(8, opt->height() / 2));  // on the indicator
  }
  QColor TextColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }
  // The active marking's orange, in whichever shade reads on the background.
  static bool IsOrange(const QColor& c) {
    // Compares hue and saturation and leaves the lightness free. A gray has hue -1 and saturation
    // 0, so it fails the saturation test.
    return std::abs(c.hslHue() - frmProfile::ActiveTextColour().hslHue()) <= 3 && c.hslSaturationF() > 0.9;
  }

  std::unique_ptr<frmProfile> win;
};

TEST_F(ProfileTest, CommitsAndSpinsWriteTheirFieldAndKeepBits47And46) {
  // The word starts at 1 rather than 0, so the phase and frequency fields differ and a commit
  // visibly replaces the old word.
  const std::string ftw = std::string(31, '0') + "1";
  SetBoth(11, ProfileReg("11", std::string(14, '0'), ftw));
  SetBoth(12, ProfileReg("10", kPOW180, kFTW100));
  win->RefreshFormVals();
  EXPECT_EQ(win->txtOutFreqST[3]->text(), "99.999999977");
  EXPECT_EQ(win->txtPhaseOffsetST[3]->text(), "180.000");

  TypeAndEnter(win->txtOutFreqST[2], "100");
  // The box shows what the word really produces: 1717986918 * 250 / 2^32 = 99.999999977 MHz, not
  // the typed 100.
  EXPECT_EQ(win->txtOutFreqST[2]->text(), "99.999999977");
  EXPECT_EQ(NewReg(11), ProfileReg("11", std::string(14, '0'), kFTW100));
  TypeAndEnter(win->txtPhaseOffsetST[2], "180");
  EXPECT_EQ(NewReg(11), ProfileReg("11", kPOW180, kFTW100));

  // 250 MHz would need the word 2^32, one more than 32 bits hold.
  TypeAndEnter(win->txtOutFreqST[2], "250");  // at the clock: clipped to the largest word
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].title, "Output Frequency to High!!!");
  EXPECT_EQ(win->txtOutFreqST[2]->text(), "249.999999942");
  EXPECT_EQ(NewReg(11), ProfileReg("11", kPOW180, std::string(32, '1')));
  // 360 degrees would be word 16384; the largest is 16383, all fourteen bits set.
  TypeAndEnter(win->txtPhaseOffsetST[2], "360");
  ASSERT_EQ(notes.boxes.size(), 2u);
  EXPECT_EQ(notes.boxes[1].title, "Maximum Phase Offset Exceeded!!!");
  EXPECT_EQ(NewReg(11), ProfileReg("11", std::string(14, '1'), std::string(32, '1')));

  // From 16383 one step up wraps to 0. The carry must not reach bits 47..46, which stay "11", nor
  // may the frequency word change.
  ClickSpin(2, true);
  const std::string spun = ProfileReg("11", std::string(14, '0'), std::string(32, '1'));
  EXPECT_EQ(NewReg(11), spun);
  // Unlike the typed commits checked above in the new map, a spin must bring both maps and the
  // chip's active register to the same value without LOAD.
  EXPECT_EQ(CurReg(11), spun);
  EXPECT_EQ(Chip().ActiveValue(11), spun);
  EXPECT_EQ(NewReg(12), ProfileReg("10", kPOW180, kFTW100)) << "the other profiles stay as they were";
}

TEST_F(ProfileTest, PhaseSpinWrapsAndWritesTheChipAtOnceInEitherMode) {
  struct Case {
    // Words count modulo 16384: 0 - 1 gives 16383, 16383 + 2 gives 1, and 8192 + 999 = 9191 shows
    // as 9191 * 360 / 16384 = 201.951 degrees.
    int start, step;
    bool up;
    int end;
    const char* text;
  } cases[] = {{0, 1, false, 16383, "359.978"},
               {16383, 1, true, 0, "0.000"},
               {16383, 2, true, 1, "0.022"},
               {8192, 999, true, 9191, "201.951"}};
  // With automatic updates switched off a spin must still cause exactly one I/O update, or the new
  // phase would wait in the chip's buffer.
  for (bool automatic : {true, false}) {
    bd->SetAutoIOUpdate(automatic);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.start) + (c.up ? " up " : " down ") + std::to_string(c.step));
      SetBoth(15, ProfileReg("01", WordBin(c.start, 14), kFTW100));
      win->RefreshFormVals();
      win->txtPhOSpinStepST[6]->setText(QString::number(c.step));
      // Counted after the setup, so the difference below belongs to the click alone.
      const int updates = Chip().IOUpdateCount();
      ClickSpin(6, c.up);
      EXPECT_EQ(win->txtPhaseOffsetST[6]->text(), c.text);
      EXPECT_EQ(win->txtPhaseOffsetST[6]->Tag(), std::to_string(c.end));
      EXPECT_EQ(Chip().ActiveValue(15), ProfileReg("01", WordBin(c.end, 14), kFTW100));
      EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
      // The spin returns to 0 after a click; the phase word is kept in the box's tag, not in the
      // spin.
      EXPECT_EQ(win->vscPhaseOSpinST[6]->Value(), 0);
    }
  }
  win->txtPhOSpinStepST[6]->clear();  // an empty step box steps by nothing
  ClickSpin(6, true);
  // 9191 is where the last case of the loop left the word.
  EXPECT_EQ(win->txtPhaseOffsetST[6]->Tag(), "9191");
}

TEST_F(ProfileTest, ChoosingAProfileSwitchesThePinsAndMovesTheMarking) {
  EXPECT_EQ(win->windowTitle(), "Profile");
  EXPECT_EQ(win->lblProfile[0]->text(), "PROFILE 1 - ACTIVE");
  EXPECT_TRUE(win->optProfileSel[0]->isChecked());

  Choose(2);
  EXPECT_EQ(Chip().ActiveProfile(), 2);
  EXPECT_EQ(bd->ActiveProfile(), 2);
  EXPECT_EQ(win->lblProfile[2]->text(), "PROFILE 3 - ACTIVE");
  EXPECT_EQ(win->optProfileSel[2]->text(), "PROFILE 3 - ACTIVE");
  EXPECT_EQ(win->lblProfile[0]->text(), "PROFILE 1");
  EXPECT_EQ(win->optProfileSel[0]->text(), "PROFILE 1");
  EXPECT_TRUE(SerialWriteAddresses().empty()) << "the pins switch the profile, no register is written";
  // Checks all eight, so a marking left behind on another profile would show up.
  for (int k = 0; k < frmProfile::kProfiles; ++k)
    EXPECT_EQ(win->optProfileSel[k]->text().contains("ACTIVE"), k == 2) << k;
}

TEST_F(ProfileTest, WithInternalProfileControlChoosingLoadsRegister0AndPulses) {
  // Bit 27 is what turns internal profile control on in this test; without it, choosing a profile
  // moves the pins as in the test before.
  SetBoth(0, Reg0({27}));
  win->RefreshFormVals();
  // Drops the transfers made so far, so the address list below holds just what the choice sends.
  backend->ClearTrace();
  const int updates = Chip().IOUpdateCount();
  Choose(4);
  // Index 4 is binary 100, which appears as bit 22 alone. Bit 27 has to survive the write.
  EXPECT_EQ(NewReg(0), Reg0({27, 22}));
  EXPECT_EQ(CurReg(0), Reg0({27, 22}));
  EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{0}));
  EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
  EXPECT_EQ(Chip().ActiveProfile(), 4);
  EXPECT_EQ(win->lblProfile[4]->text(), "PROFILE 5 - ACTIVE");
  EXPECT_EQ(win->lblProfile[0]->text(), "PROFILE 1");
}

TEST_F(ProfileTest, ASwitchThatFailsIsReportedWithABoardAndSilentOffline) {
  // Makes the next transfer on that pipe fail while the program still believes it has a board,
  // which calls for one warning.
  backend->Faults().FailNextOnPipe(0);
  Choose(1);
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].icon, MsgIcon::Warning);

  // Now the program's flag and the simulated board go offline together. The box count stays at 1,
  // so the failed switch adds no second message.
  G().gUSBConnected = false;
  backend->Unplug(0);
  Choose(5);
  EXPECT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(win->lblProfile[5]->text(), "PROFILE 6 - ACTIVE") << "the board object keeps the choice";
}

TEST_F(ProfileTest, LoadSendsTheEightRegistersAndTheFrameBlinksUntilThen) {
  // The first and the last profile stand for the ends of the register range, 9 and 16.
  for (int k : {0, 7}) {
    SCOPED_TRACE(k);
    TypeAndEnter(win->txtOutFreqST[k], "100");
    // The tick handler is called by hand, so no waiting is needed. After an edit the ticks
    // alternate: shown, hidden, shown.
    win->tmrLoadFlash_Timer();
    EXPECT_FALSE(win->lblLoadFlash->isHidden());
    win->tmrLoadFlash_Timer();
    EXPECT_TRUE(win->lblLoadFlash->isHidden());
    win->tmrLoadFlash_Timer();
    EXPECT_FALSE(win->lblLoadFlash->isHidden());

    backend->ClearTrace();
    const int updates = Chip().IOUpdateCount();
    QTest::mouseClick(win->cmdLoad, Qt::LeftButton);
    // One edited profile still sends all eight registers in ascending order, followed by a single
    // I/O update that makes them active together.
    EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
    EXPECT_EQ(Chip().ActiveValue(9 + k).substr(16), kFTW100);
    // The frame was visible before LOAD, so this tick has to hide it and not just leave it off.
    win->tmrLoadFlash_Timer();
    EXPECT_TRUE(win->lblLoadFlash->isHidden());
  }
}

TEST_F(ProfileTest, ReadShowsTheChipsProfilesAndLeavesTheActiveProfileAlone) {
  // A profile other than the start one, so that a READ resetting the choice to the first would be
  // noticed.
  Choose(3);
  // Changes the chip behind the program's back. The 90 typed next is an edit that READ must
  // overwrite with the chip's 180.
  Chip().SetActiveValue(14, ProfileReg("00", kPOW180, kFTW100));
  TypeAndEnter(win->txtPhaseOffsetST[5], "90");
  QTest::mouseClick(win->cmdRead, Qt::LeftButton);
  EXPECT_EQ(win->txtOutFreqST[5]->text(), "99.999999977");
  EXPECT_EQ(win->txtPhaseOffsetST[5]->text(), "180.000");
  EXPECT_EQ(NewReg(14), CurReg(14));
  EXPECT_EQ(Chip().ActiveProfile(), 3);
  EXPECT_EQ(win->lblProfile[3]->text(), "PROFILE 4 - ACTIVE");
}

TEST_F(ProfileTest, DirectSwitchModeMarksByColourOtherModesGrayTheWindow) {
  // Bit 16 selects direct switch mode here. The three register values in the loop below leave it
  // clear, and each must gray the window.
  SetBoth(0, Reg0({16}));
  win->RefreshFormVals();
  Choose(1);
  EXPECT_FALSE(IsGrayed(win->txtOutFreqST[1]));
  EXPECT_FALSE(IsGrayed(win->lblOutFreqST[4]));
  EXPECT_TRUE(IsOrange(TextColour(win->lblProfile[1]))) << TextColour(win->lblProfile[1]).name().toStdString();
  EXPECT_TRUE(IsOrange(TextColour(win->optProfileSel[1])));
  EXPECT_EQ(win->sfProfile[1]->FrameColour(), win->ActiveFrameColour());
  // Moving the marking has two halves: colour the new profile and give the old one its normal
  // title, frame and option colours back.
  EXPECT_EQ(TextColour(win->lblProfile[0]), win->TitleTextColour()) << "the previous one restored";
  EXPECT_EQ(win->sfProfile[0]->FrameColour(), win->InactiveFrameColour());
  EXPECT_FALSE(IsGrayed(win->optProfileSel[0]));
  EXPECT_FALSE(IsOrange(TextColour(win->optProfileSel[0])));

  // Profile 2 stays active throughout, so its frame and title must lose the orange when the mode
  // changes, although its caption still says ACTIVE.
  for (auto reg0 : {Reg0({}), Reg0({11}), Reg0({28})}) {
    SCOPED_TRACE(reg0);
    SetBoth(0, reg0);
    win->RefreshFormVals();
    for (int k = 0; k < frmProfile::kProfiles; ++k) {
      for (QWidget* w : std::initializer_list<QWidget*>{
               win->lblOutFreqST[k], win->lblMHzST[k], win->lblPhaseOffsetST[k], win->lblDegST[k],
               win->optProfileSel[k], win->txtOutFreqST[k], win->txtPhOSpinStepST[k], win->txtPhaseOffsetST[k]})
        EXPECT_TRUE(IsGrayed(w) && w->isEnabled()) << w->objectName().toStdString();
      EXPECT_EQ(win->sfProfile[k]->FrameColour(), win->InactiveFrameColour()) << k;
      EXPECT_EQ(TextColour(win->lblProfile[k]), win->TitleTextColour()) << k;
    }
    EXPECT_EQ(win->lblProfile[1]->text(), "PROFILE 2 - ACTIVE") << "marked by its caption only";
  }
  TypeAndEnter(win->txtOutFreqST[4], "100");  // grayed, still working
  EXPECT_EQ(NewReg(13).substr(16), kFTW100);
}

TEST_F(ProfileTest, APhaseCommitKeepsTheFocusAFrequencyCommitHandsItToLoad) {
  TypeAndEnter(win->txtPhaseOffsetST[1], "45");
  EXPECT_TRUE(win->txtPhaseOffsetST[1]->hasFocus());
  // The committed text is selected again, so typing on replaces it.
  EXPECT_EQ(win->txtPhaseOffsetST[1]->selectedText(), "45.000");
  TypeAndEnter(win->txtOutFreqST[1], "10");
  EXPECT_TRUE(win->cmdLoad->hasFocus());

  // Leaving a box commits it; the focus goes where the user sent it.
  QTest::mouseClick(win->txtOutFreqST[6], Qt::LeftButton);
  QTest::keyClick(win->txtOutFreqST[6], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(win->txtOutFreqST[6], "100");
  // No Enter is sent here: losing the focus commits the box. A frequency commit made this way must
  // not pull the focus to LOAD as Enter does.
  QTest::mouseClick(win->txtPhaseOffsetST[3], Qt::LeftButton);
  EXPECT_EQ(NewReg(15).substr(16), kFTW100);
  EXPECT_TRUE(win->txtPhaseOffsetST[3]->hasFocus());
}

// A closed word editor, OK or Cancel, leaves the focus on LOAD, not in the box it came from.
TEST_F(ProfileTest, AClosedWordEditorLeavesTheFocusOnLoad) {
  for (bool ok : {true, false}) {
    // The handler has to be in place before the double-click, because the modal editor holds up
    // that call until it is closed.
    OnModalDialog<frmEditOutFreq>(
        [ok](frmEditOutFreq& d) { QTest::mouseClick(ok ? d.OKButton : d.CancelButton, Qt::LeftButton); });
    QTest::mouseDClick(win->txtOutFreqST[2], Qt::LeftButton);
    // Lets events still queued from the closing editor run before the focus is checked.
    QApplication::processEvents();
    // Asks for the window's own focus child, which holds even if the window is not the active one
    // after the editor closes.
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "frequency editor, " << (ok ? "OK" : "Cancel");
    OnModalDialog<frmEditPhaseOffset1>(
        [ok](frmEditPhaseOffset1& d) { QTest::mouseClick(ok ? d.OKButton : d.CancelButton, Qt::LeftButton); });
    QTest::mouseDClick(win->txtPhaseOffsetST[6], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "phase editor, " << (ok ? "OK" : "Cancel");
  }
}

TEST_F(ProfileTest, DoubleClickEditorsRewriteTheirFieldFromTheTag) {
  SetBoth(14, ProfileReg("11", std::string(14, '0'), std::string(32, '0')));
  win->RefreshFormVals();
  OnModalDialog<frmEditOutFreq>([](frmEditOutFreq& d) {
    EXPECT_EQ(d.windowTitle(), "Edit output frequency");
    QTest::keyClicks(d.txtOutputFreqVal, "100");
    // Enter commits the typed number inside the editor first; OK then takes it over into the
    // profile.
    QTest::keyClick(d.txtOutputFreqVal, Qt::Key_Return);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtOutFreqST[5], Qt::LeftButton);
  EXPECT_EQ(win->txtOutFreqST[5]->text(), "99.999999977");
  EXPECT_EQ(NewReg(14), ProfileReg("11", std::string(14, '0'), kFTW100));

  OnModalDialog<frmEditPhaseOffset1>([](frmEditPhaseOffset1& d) {
    d.txtDecVal->selectAll();
    QTest::keyClicks(d.txtDecVal, "8192");
    QTest::keyClick(d.txtDecVal, Qt::Key_Return);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtPhaseOffsetST[5], Qt::LeftButton);
  EXPECT_EQ(win->txtPhaseOffsetST[5]->text(), "180.000");
  // Word 8192 replaces the phase bits alone: the frequency word from the first editor and the top
  // bits "11" are still there.
  EXPECT_EQ(NewReg(14), ProfileReg("11", kPOW180, kFTW100));
}

}  // namespace
