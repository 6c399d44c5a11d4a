// The Single Tone window on a simulated board: typed frequencies and phases with their clipping, spins that wrap
// and write at once, LOAD to the chip, the blinking frame, graying by operating mode, and the double-click editors.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "chip/WordText.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/frmSTControl.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/SpinButton.h"

namespace {

void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

void Enter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Replaces the box's text as a user would: select all, type, Enter.
void Commit(QLineEdit* box, const QString& text) {
  box->selectAll();
  Type(box, text);
  Enter(box);
}

std::string Low(const std::string& bits, int n) { return bits.substr(bits.size() - n); }

class STControlTest : public SimRigTest {
 protected:
  STControlTest() { win = std::make_unique<frmSTControl>(); }
  std::unique_ptr<frmSTControl> win;
};

TEST_F(STControlTest, CommittingAFrequencyShowsTheProducedOneAndStoresItsWord) {
  ASSERT_DOUBLE_EQ(bd->SysClk(), 250.0);
  EXPECT_EQ(win->windowTitle(), "Single Tone Control");
  Commit(win->txtOutFreqST, "100");
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1717986918");
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(NewReg(3), "01100110011001100110011001100110");
  EXPECT_EQ(win->txtOutFreqST->Entry().MaxLength(), 12);  // no more decimals than shown
  EXPECT_TRUE(notes.boxes.empty());
  EXPECT_NE(CurReg(3), NewReg(3));  // only RegMapNew until LOAD
}

TEST_F(STControlTest, FrequencyKeysTakeNoSignNoExponentAndOneSeparator) {
  win->txtOutFreqST->clear();
  win->txtOutFreqST->Entry().SetMaxLength(0);
  Type(win->txtOutFreqST, "-1e2.5.x+3");
  EXPECT_EQ(win->txtOutFreqST->text(), "12.53");
}

TEST_F(STControlTest, AFrequencyAtTheClockIsRefusedWithItsMessage) {
  Commit(win->txtOutFreqST, "250");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].title, "Output Frequency to High!!!");
  EXPECT_EQ(notes.boxes[0].text, "The DDS output frequency can not exceed the system clock.");
  EXPECT_EQ(notes.boxes[0].icon, MsgIcon::Information);
  EXPECT_EQ(win->txtOutFreqST->text(), "249.999999942");
  EXPECT_EQ(win->txtOutFreqST->Tag(), "4294967295");
  EXPECT_EQ(NewReg(3), std::string(32, '1'));

  // Below the clock, but nearer to 2^32 than to the largest word: the largest word, not a 0 Hz tone.
  Commit(win->txtOutFreqST, "100");
  Commit(win->txtOutFreqST, "249.99999998");
  EXPECT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(win->txtOutFreqST->Tag(), "4294967295");
  EXPECT_EQ(NewReg(3), std::string(32, '1'));
}

TEST_F(STControlTest, TextThatIsNoNumberBecomesZero) {
  Commit(win->txtOutFreqST, "100");
  win->txtOutFreqST->setText(".");
  Enter(win->txtOutFreqST);
  EXPECT_EQ(win->txtOutFreqST->text(), "0.000000000");
  EXPECT_EQ(win->txtOutFreqST->Tag(), "0");
  EXPECT_EQ(NewReg(3), std::string(32, '0'));
}

TEST_F(STControlTest, PhaseAboveTheLargestWordIsClippedWithItsMessage) {
  bd->RegMapNew().SetRegValue(4, "1100000000000000");
  Commit(win->txtPhaseOffsetST, "360");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].title, "Maximum Phase Offset Exceeded!!!");
  EXPECT_EQ(notes.boxes[0].text,
            "The vaid range for the Phase Offset is 0.000 Deg to 359.978 Deg.\r\nThe value entered has been clipped!");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "359.978");
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "16383");
  EXPECT_EQ(NewReg(4), "1111111111111111");

  Commit(win->txtPhaseOffsetST, "180");
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "8192");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "180.000");
  EXPECT_EQ(NewReg(4), "1110000000000000");  // the two top bits kept
  EXPECT_EQ(notes.boxes.size(), 1u);
}

TEST_F(STControlTest, SpinsWrapBothWaysAndWriteTheChipAtOnce) {
  const int updates = Chip().IOUpdateCount();
  win->vscFreqSpinST->Step(-1);  // 0 - 1
  EXPECT_EQ(win->txtOutFreqST->Tag(), "4294967295");
  EXPECT_EQ(win->txtOutFreqST->text(), "249.999999942");
  EXPECT_EQ(Chip().ActiveValue(3), std::string(32, '1'));
  EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
  win->vscFreqSpinST->Step(+1);
  EXPECT_EQ(win->txtOutFreqST->Tag(), "0");
  EXPECT_EQ(CurReg(3), std::string(32, '0'));

  win->txtFreqSpinStepST->setText("1000");
  win->vscFreqSpinST->Step(-1);
  EXPECT_EQ(win->txtOutFreqST->Tag(), "4294966296");

  win->vscPhaseOSpinST->Step(-1);
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "16383");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "359.978");
  EXPECT_EQ(Low(Chip().ActiveValue(4), 14), std::string(14, '1'));
  win->vscPhaseOSpinST->Step(+1);
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "0");
  win->txtPhOSpinStepST->clear();  // an empty step box steps by 0
  win->vscPhaseOSpinST->Step(+1);
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "0");
  EXPECT_EQ(win->vscPhaseOSpinST->Value(), 0);
}

TEST_F(STControlTest, ASpinWithoutBoardLeavesTheChangePending) {
  G().gUSBConnected = false;
  backend->Unplug(0);
  win->vscFreqSpinST->Step(+1);
  EXPECT_EQ(NewReg(3), std::string(31, '0') + "1");
  EXPECT_NE(CurReg(3), NewReg(3));
}

TEST_F(STControlTest, LoadSendsRegisters345AndOneIOUpdateOnlyInAutomaticMode) {
  Commit(win->txtOutFreqST, "100");
  EXPECT_TRUE(win->cmdLoad->hasFocus() || !win->isVisible());  // the commit hands the focus to LOAD when shown
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic);
    bd->SetAutoIOUpdate(automatic);
    backend->ClearTrace();
    const int updates = Chip().IOUpdateCount();
    win->cmdLoad->click();
    EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Chip().IOUpdateCount(), updates + (automatic ? 1 : 0));
    EXPECT_EQ(Chip().BufferedValue(3), "01100110011001100110011001100110");
  }
}

TEST_F(STControlTest, TheFrameBlinksAfterAnEditAndStopsAfterLoadOrRead) {
  for (bool viaLoad : {true, false}) {
    Commit(win->txtOutFreqST, viaLoad ? "100" : "50");
    win->tmrLoadFlash_Timer();
    EXPECT_FALSE(win->lblLoadFlash->isHidden());
    win->tmrLoadFlash_Timer();
    EXPECT_TRUE(win->lblLoadFlash->isHidden());
    win->tmrLoadFlash_Timer();
    if (viaLoad)
      win->cmdLoad->click();
    else
      win->cmdRead->click();
    win->tmrLoadFlash_Timer();
    EXPECT_TRUE(win->lblLoadFlash->isHidden());
  }
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");  // READ showed the chip's word again
}

TEST_F(STControlTest, OfflineLoadCopiesAndReadDiscards) {
  G().gUSBConnected = false;
  Commit(win->txtOutFreqST, "100");
  win->cmdLoad->click();
  EXPECT_EQ(CurReg(3), "01100110011001100110011001100110");
  EXPECT_EQ(notes.sounds, (std::vector<std::string>{kSoundQuestion}));
  Commit(win->txtPhaseOffsetST, "90");
  win->cmdRead->click();
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "0.000");
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(NewReg(4), CurReg(4));
}

TEST_F(STControlTest, GraysByOperatingModeAsColourOnly) {
  auto reg0 = [](std::initializer_list<int> bits) {
    std::string s(32, '0');
    for (int b : bits) s[31 - b] = '1';
    return s;
  };
  struct Case {
    std::string reg0;
    bool freqGray, phaseGray;
  } cases[] = {{reg0({}), false, false},  {reg0({11}), true, false}, {reg0({11, 12}), false, true},
               {reg0({28}), true, false}, {reg0({16}), true, true},  {reg0({16, 11}), true, true}};
  for (const auto& c : cases) {
    bd->RegMapNew().SetRegValue(0, c.reg0);
    win->RefreshFormVals();
    EXPECT_EQ(IsGrayed(win->txtOutFreqST), c.freqGray) << c.reg0;
    EXPECT_EQ(IsGrayed(win->txtFreqSpinStepST), c.freqGray) << c.reg0;
    EXPECT_EQ(IsGrayed(win->lblMHzST), c.freqGray) << c.reg0;
    EXPECT_EQ(IsGrayed(win->txtPhaseOffsetST), c.phaseGray) << c.reg0;
    EXPECT_EQ(IsGrayed(win->lblDegST), c.phaseGray) << c.reg0;
    EXPECT_TRUE(win->txtOutFreqST->isEnabled());
  }
}

TEST_F(STControlTest, DoubleClickEditorsWriteTheRegisterFromTheTag) {
  OnModalDialog<frmEditOutFreq>([](frmEditOutFreq& d) {
    EXPECT_EQ(d.windowTitle(), "Edit output frequency");
    Commit(d.txtOutputFreqVal, "100");
    d.OKButton->click();
  });
  emit win->txtOutFreqST->DoubleClicked();
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1717986918");
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(NewReg(3), "01100110011001100110011001100110");

  bd->RegMapNew().SetRegValue(4, "1000000000000000");
  OnModalDialog<frmEditPhaseOffset1>([](frmEditPhaseOffset1& d) {
    Commit(d.txtDecVal, "8192");
    d.OKButton->click();
  });
  emit win->txtPhaseOffsetST->DoubleClicked();
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "180.000");
  EXPECT_EQ(NewReg(4), "1010000000000000");

  OnModalDialog<frmEditPhaseOffset1>([](frmEditPhaseOffset1& d) {
    Commit(d.txtDecVal, "1");
    d.CancelButton->click();
  });
  emit win->txtPhaseOffsetST->DoubleClicked();
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "180.000");
  EXPECT_EQ(NewReg(4), "1010000000000000");
}

}  // namespace

namespace {

// In a decimal-comma locale the "." key types the comma: "1.5" is 1,5 MHz, never 15. A second separator is refused
// (the box says so, see the machinery tests).
TEST_F(STControlTest, ADecimalCommaLocaleTypesAndShowsCommas) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Commit(win->txtOutFreqST, "1.5");
  EXPECT_EQ(win->txtOutFreqST->text(), "1,500000013");
  EXPECT_EQ(win->txtOutFreqST->Tag(), "25769804");
  win->txtOutFreqST->clear();
  win->txtOutFreqST->Entry().SetMaxLength(0);
  Type(win->txtOutFreqST, "12.5,5");
  EXPECT_EQ(win->txtOutFreqST->text(), "12,55");
  Commit(win->txtOutFreqST, "100,5");
  EXPECT_EQ(win->txtOutFreqST->text(), "100,500000000");
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1726576853");
  Commit(win->txtPhaseOffsetST, "90");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "90,000");
  QLocale::setDefault(QLocale::c());
}

}  // namespace

namespace {

TEST_F(STControlTest, TheShownFrequencyFollowsTheSystemClock) {
  Commit(win->txtOutFreqST, "100");
  bd->SetExternalClkFreq(25);  // PLL bypassed: the system clock is the external one
  win->RefreshFormVals();
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1717986918");
  EXPECT_EQ(win->txtOutFreqST->text(), "9.9999999977");  // a finer resolution shows one decimal more
}

}  // namespace

namespace {

// Keys as a user at the keyboard sends them: to whatever has the focus.
void TypeAtFocus(const QString& text) {
  for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void KeyAtFocus(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
// A click, and the events it leaves behind (a box selects its whole text once the click is over).
void ClickOn(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}
std::string FocusName() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName().toStdString() : std::string();
}

class STOnScreenTest : public STControlTest {
 protected:
  STOnScreenTest() {
    win->show();
    QApplication::setActiveWindow(win.get());
    QApplication::processEvents();
    win->tmrLoadFlash->stop();  // the blinking frame stays out of the pictures
    win->lblLoadFlash->hide();
  }
};

// Enter in a box commits and hands the focus to LOAD, which shows that it has it; Enter there presses LOAD.
TEST_F(STOnScreenTest, EnterHandsTheFocusToLoadWhichShowsItAndEnterLoads) {
  ClickOn(win->txtOutFreqST);
  ASSERT_EQ(FocusName(), "txtOutFreqST");
  TypeAtFocus("100");
  KeyAtFocus(Qt::Key_Return);
  ASSERT_EQ(FocusName(), "cmdLoad");
  const QImage focused = win->cmdLoad->grab().toImage();
  KeyAtFocus(Qt::Key_Return);
  EXPECT_EQ(Chip().ActiveValue(3), "01100110011001100110011001100110");
  EXPECT_FALSE(win->HasPendingEdits());
  ClickOn(win->txtPhaseOffsetST);
  EXPECT_NE(win->cmdLoad->grab().toImage(), focused) << "the focused LOAD looks focused";
}

// Leaving a box by Tab commits it and goes on to the next field in reading order; only Enter jumps to LOAD.
TEST_F(STOnScreenTest, TabWalksTheFieldsInReadingOrder) {
  ClickOn(win->txtFreqSpinStepST);
  std::vector<std::string> walk{FocusName()};
  for (int i = 0; i < 5; ++i) {
    if (FocusName() == "txtOutFreqST") TypeAtFocus("100");
    KeyAtFocus(Qt::Key_Tab);
    walk.push_back(FocusName());
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"txtFreqSpinStepST", "txtOutFreqST", "txtPhOSpinStepST", "txtPhaseOffsetST",
                                            "cmdLoad", "cmdRead"}));
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1717986918");
}

// In the word editors Enter in a box hands the focus to OK, and Enter there confirms.
TEST_F(STOnScreenTest, EnterPressesOkInTheEditors) {
  auto typeAndConfirm = [](QDialog& d, const QString& text) {
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    TypeAtFocus(text);
    KeyAtFocus(Qt::Key_Return);
    EXPECT_EQ(FocusName(), "OKButton");
    KeyAtFocus(Qt::Key_Return);
    if (d.isVisible()) {
      ADD_FAILURE() << "Enter on OK left the editor open";
      d.reject();
    }
  };
  OnModalDialog<frmEditOutFreq>([&](frmEditOutFreq& d) { typeAndConfirm(d, "100"); });
  emit win->txtOutFreqST->DoubleClicked();
  EXPECT_EQ(win->txtOutFreqST->Tag(), "1717986918");
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  OnModalDialog<frmEditPhaseOffset1>([&](frmEditPhaseOffset1& d) { typeAndConfirm(d, "90"); });
  emit win->txtPhaseOffsetST->DoubleClicked();
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "90.000");
  EXPECT_EQ(win->txtPhaseOffsetST->Tag(), "04096");
}

// A word editor opened by double-click hands the focus to LOAD when it closes, by OK or Cancel: the next key typed
// must not land in the box the editor came from.
TEST_F(STOnScreenTest, AClosedWordEditorLeavesTheFocusOnLoad) {
  for (bool ok : {true, false}) {
    const char* how = ok ? "OK" : "Cancel";
    OnModalDialog<frmEditOutFreq>(
        [ok](frmEditOutFreq& d) { QTest::mouseClick(ok ? d.OKButton : d.CancelButton, Qt::LeftButton); });
    QTest::mouseDClick(win->txtOutFreqST, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "frequency editor, " << how;
    OnModalDialog<frmEditPhaseOffset1>(
        [ok](frmEditPhaseOffset1& d) { QTest::mouseClick(ok ? d.OKButton : d.CancelButton, Qt::LeftButton); });
    QTest::mouseDClick(win->txtPhaseOffsetST, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "phase editor, " << how;
  }
  QApplication::setActiveWindow(win.get());  // back from the editors
  QApplication::processEvents();
  EXPECT_EQ(FocusName(), "cmdLoad");
  ClickOn(win->txtOutFreqST);
  KeyAtFocus(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "txtPhOSpinStepST") << "Tab out of a box goes on in reading order, not to LOAD";
}

// Text that arrives without passing the keystroke filters (a paste) meets the same commit rules: a negative value
// gets the field's range message and is clipped, text that is no number counts as 0.
TEST_F(STOnScreenTest, PastedTextFollowsTheCommitRules) {
  struct Case {
    bool phase;
    const char* pasted;
    const char* text;
    long long word;
    const char* title;  // of the message, "" for none
  } cases[] = {
      {false, "-5", "0.000000000", 0, "Output Frequency Too Low!!!"},
      {false, "abc", "0.000000000", 0, ""},
      {false, "1e2", "99.999999977", 1717986918, ""},
      {true, "-90", "0.000", 0, "Maximum Phase Offset Exceeded!!!"},
      {true, "x", "0.000", 0, ""},
  };
  for (const Case& c : cases) {
    ValueBox* box = c.phase ? win->txtPhaseOffsetST : win->txtOutFreqST;
    Commit(box, "45");
    notes.Clear();
    QApplication::clipboard()->setText(c.pasted);
    ClickOn(box);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(box->text(), c.pasted) << "the paste passes no keystroke filter";
    KeyAtFocus(Qt::Key_Return);
    EXPECT_EQ(box->text(), c.text) << c.pasted;
    EXPECT_EQ(TagWord(box->Tag()), c.word) << c.pasted;
    EXPECT_EQ(c.phase ? NewReg(4).substr(2) : NewReg(3), WordBin(c.word, c.phase ? 14 : 32)) << c.pasted;
    EXPECT_EQ(notes.boxes.empty() ? std::string() : notes.boxes[0].title, c.title) << c.pasted;
    if (c.pasted[0] == '-') {
      EXPECT_NE(notes.boxes.at(0).text.find(c.phase ? "0.000 Deg" : "below 0 MHz"), std::string::npos)
          << "the message names the lower bound: " << notes.boxes.at(0).text;
    }
  }
  // The step boxes show the step a spin click takes.
  notes.Clear();
  for (auto [pasted, shown] : {std::pair{"-5", "0"}, std::pair{"1e3", "1000"}, std::pair{"2.7", "2"}}) {
    QApplication::clipboard()->setText(pasted);
    ClickOn(win->txtFreqSpinStepST);
    win->txtFreqSpinStepST->selectAll();  // still focused from the last round: no new select-all
    QTest::keyClick(win->txtFreqSpinStepST, Qt::Key_V, Qt::ControlModifier);
    KeyAtFocus(Qt::Key_Return);
    EXPECT_EQ(win->txtFreqSpinStepST->text(), shown) << pasted;
  }
  ASSERT_EQ(notes.boxes.size(), 1u) << "one message, for the negative step";
  EXPECT_EQ(notes.boxes[0].text, "The step can not be below 0.\r\nThe value entered has been clipped!")
      << "a negative step is clipped, not silently";
  const std::string tag = win->txtOutFreqST->Tag();
  win->txtFreqSpinStepST->setText("-5");
  win->vscFreqSpinST->Step(+1);
  EXPECT_EQ(win->txtOutFreqST->Tag(), tag) << "a negative step steps by 0, not backwards";
}

}  // namespace
