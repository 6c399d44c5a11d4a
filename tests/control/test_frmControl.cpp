#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "base/Notifier.h"
#include "panels/frmControl.h"
#include "tests/common/SimRig.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/SpinButton.h"

namespace {

// Types at the cursor, key by key (every key an edit of its own).
void TypeMore(QLineEdit* box, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
  }
}

// Replaces the whole text by typing.
void Type(QLineEdit* box, const QString& text) {
  box->selectAll();
  TypeMore(box, text);
}

void Enter(QLineEdit* box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
}

std::string NewReg(int address) {
  std::string v;
  G().gEvalBd->RegMapNew().GetRegValue(address, v);
  return v;
}

std::string CurReg(int address) {
  std::string v;
  G().gEvalBd->RegMapCur().GetRegValue(address, v);
  return v;
}

// Bits hi..lo of a register value as text.
std::string Bits(const std::string& reg, int hi, int lo) { return reg.substr(reg.size() - 1 - hi, hi - lo + 1); }

int DacWord(const std::string& reg) { return std::stoi(Bits(reg, 9, 0), nullptr, 2); }

// Red in the shade that reads on the window's background.
bool IsRed(QWidget* w) {
  const QColor c = w->palette().color(QPalette::WindowText);
  return c.hslHue() == 0 && c.hslSaturation() == 255 && c.green() == 0;
}

class ControlTest : public ::testing::Test {
 protected:
  explicit ControlTest(bool connected = false) : scoped_(box_), rig_(connected ? 1 : 0) {
    form_ = std::make_unique<frmControl>();
  }
  ~ControlTest() override { form_.reset(); }

  RecordingNotifier box_;
  ScopedNotifier scoped_;
  SimRig rig_;
  std::unique_ptr<frmControl> form_;
};

class ConnectedControlTest : public ControlTest {
 protected:
  ConnectedControlTest() : ControlTest(true) {}
};

TEST_F(ControlTest, ListsWriteTheirFieldsOfRegisterOne) {
  struct Case {
    const char* list;
    int index;
    int hi, lo;
    const char* bits;
  } cases[] = {
      {"cmbMultiVal", 0, 13, 9, "00000"},     // "x32"
      {"cmbMultiVal", 5, 13, 9, "00101"},     // "x05"
      {"cmbMultiVal", 31, 13, 9, "11111"},    // "x31"
      {"cmbClockInputMode", 5, 7, 5, "101"},  // "CMOS In, PLL Disabled"
      {"cmbClockInputMode", 0, 7, 5, "000"},  // "Diff In, PLL Enabled"
  };
  for (const auto& c : cases) {
    auto* list = form_->findChild<QComboBox*>(c.list);
    ASSERT_NE(list, nullptr) << c.list;
    list->setCurrentIndex(c.index == 0 ? 1 : 0);
    list->setCurrentIndex(c.index);
    EXPECT_EQ(Bits(NewReg(1), c.hi, c.lo), c.bits) << c.list << " " << c.index;
  }
  EXPECT_EQ(form_->cmbMultiVal->itemText(0), "x32");
  EXPECT_EQ(form_->cmbMultiVal->itemText(5), "x05");
}

TEST_F(ControlTest, CheckBoxesWriteTheirBitsTwoOfThemInverted) {
  struct Case {
    const char* name;
    int address;
    int bit;
    bool inverted;
  } cases[] = {
      {"chkAutoClearPhaseAcc", 0, 1, false},
      {"chkClockInputPD", 0, 4, false},
      {"chkDacPD", 0, 5, false},
      {"chkDigitalPD", 0, 6, false},
      {"chkEnLinSweep", 0, 11, false},
      {"chkClearPhaseAcc", 0, 14, false},
      {"chkDirectSwitchModeActive", 0, 16, false},
      {"chkEnableSincClkOut", 0, 19, false},
      {"chkEnMatchedLatency", 0, 26, false},
      {"chkIntProfileCtrl", 0, 27, false},
      {"chkEnProgModulus", 0, 28, false},
      {"chkPLLOutDiv", 1, 15, false},
      {"chk2xMulti", 1, 14, false},
      {"chkPLLLockGate", 1, 8, true},
      {"chkPLLLowRange", 1, 4, false},
      {"chkPLLInDiv", 1, 3, false},
      {"chkPLLReset", 1, 1, true},
  };
  for (const auto& c : cases) {
    auto* box = form_->findChild<QCheckBox*>(c.name);
    ASSERT_NE(box, nullptr) << c.name;
    for (bool checked : {true, false}) {
      if (box->isChecked() == checked) box->click();
      box->click();
      ASSERT_EQ(box->isChecked(), checked);
      const char expected = (checked != c.inverted) ? '1' : '0';
      EXPECT_EQ(Bits(NewReg(c.address), c.bit, c.bit)[0], expected) << c.name << " checked " << checked;
    }
  }
  // The window shows a register it did not write the same way round.
  G().gEvalBd->RegMapNew().SetRegBitValue(1, 1, 0);
  form_->RefreshFormVals();
  EXPECT_TRUE(form_->chkPLLReset->isChecked());
}

TEST_F(ControlTest, ExternalClockLimitsAndRedSystemClock) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {{"250", true},      {"250.000000001", false}, {"0", false}, {"300", false},
               {"0.000001", true}, {"0.0000009", false},     {"25", true}};  // 1 Hz: the range a file takes too
  for (const auto& c : cases) {
    const QString text = c.text;
    Type(form_->txtExtClock, text.chopped(1));  // every key is an edit: judge the last one
    const double before = G().gEvalBd->ExternalClkFreq();
    TypeMore(form_->txtExtClock, text.right(1));
    EXPECT_EQ(form_->lblErr[0]->isHidden(), c.accepted) << c.text;
    EXPECT_EQ(G().gEvalBd->ExternalClkFreq(), c.accepted ? std::stod(c.text) : before) << c.text;
  }
  // 25 MHz with x10 gives exactly 250 MHz: normal colour; x11 gives 275 MHz: red.
  form_->cmbClockInputMode->setCurrentIndex(0);
  form_->cmbMultiVal->setCurrentIndex(10);
  EXPECT_EQ(form_->lblSysClk->text(), "250.000000000");
  EXPECT_FALSE(IsRed(form_->lblSysClk));
  form_->cmbMultiVal->setCurrentIndex(11);
  EXPECT_EQ(form_->lblSysClk->text(), "275.000000000");
  EXPECT_TRUE(IsRed(form_->lblSysClk));
  Type(form_->txtExtClock, "25.5");
  Enter(form_->txtExtClock);
  EXPECT_EQ(form_->txtExtClock->text(), "25.500000000");
}

// The board runs on the external clock the box shows: digits that the commit's format drops are dropped from the
// board too, so the system clock label agrees with the box.
TEST_F(ControlTest, TheExternalClockUsedIsTheOneShown) {
  form_->cmbClockInputMode->setCurrentIndex(0);
  form_->cmbMultiVal->setCurrentIndex(10);
  Type(form_->txtExtClock, "25.0000000001");
  Enter(form_->txtExtClock);
  EXPECT_EQ(form_->txtExtClock->text(), "25.000000000");
  EXPECT_EQ(G().gEvalBd->ExternalClkFreq(), 25.0);
  EXPECT_EQ(form_->lblSysClk->text(), "250.000000000");
  EXPECT_FALSE(IsRed(form_->lblSysClk));
}

// Text that arrives without keystrokes (set by the program; a paste is an edit and takes the edit rule) is judged at
// the commit as a typed one is: out of range or no number, it is marked and the board and register keep their
// values.
TEST_F(ControlTest, TextWithoutKeystrokesIsJudgedAtTheCommit) {
  struct Case {
    QLineEdit* box;
    const char* text;
    int mark;
  } cases[] = {{form_->txtExtClock, "-5", 0},     {form_->txtExtClock, "x", 0},      {form_->txtDACOutCurrent, "-1", 5},
               {form_->txtDACOutCurrent, "x", 5}, {form_->txtDACRsetVal, "-100", 4}, {form_->txtDACRsetVal, "x", 4}};
  for (const Case& c : cases) {
    const double clock = G().gEvalBd->ExternalClkFreq();
    const double rset = G().gEvalBd->DACRset();
    const std::string dac = NewReg(2);
    ASSERT_TRUE(form_->lblErr[c.mark]->isHidden()) << c.text;
    c.box->setText(c.text);
    EntryFilter::Of(c.box)->Commit();
    EXPECT_FALSE(form_->lblErr[c.mark]->isHidden()) << c.text;
    EXPECT_EQ(G().gEvalBd->ExternalClkFreq(), clock) << c.text;
    EXPECT_EQ(G().gEvalBd->DACRset(), rset) << c.text;
    EXPECT_EQ(NewReg(2), dac) << c.text;
    form_->RefreshFormVals();  // good values again, marks cleared by the next good edit
    Type(form_->txtExtClock, "250");
    Type(form_->txtDACRsetVal, "4620");
    Type(form_->txtDACOutCurrent, "1");
    Enter(form_->txtDACOutCurrent);
  }
  EXPECT_FALSE(IsRed(form_->lblDACCurRange));
}

TEST_F(ControlTest, DacCurrentRangeEntryAndMarks) {
  EXPECT_EQ(form_->lblDACCurRange->text(), "(0.004mA - 4.566mA)");
  Type(form_->txtDACRsetVal, "2460");
  EXPECT_EQ(G().gEvalBd->DACRset(), 2460.0);
  EXPECT_EQ(form_->lblDACCurRange->text(), "(0.008mA - 8.575mA)");

  struct Case {
    const char* mA;
    int word;  // -1: refused, register unchanged
  } cases[] = {{"8.575", 1023}, {"20", 1023}, {"0.5", 59}, {"0", -1}, {"x", -1}};
  for (const auto& c : cases) {
    const std::string before = NewReg(2);
    Type(form_->txtDACOutCurrent, c.mA);
    Enter(form_->txtDACOutCurrent);
    if (c.word >= 0) {
      EXPECT_EQ(DacWord(NewReg(2)), c.word) << c.mA;
      EXPECT_TRUE(form_->lblErr[5]->isHidden()) << c.mA;
    } else {
      EXPECT_EQ(NewReg(2), before) << c.mA;
      EXPECT_FALSE(form_->lblErr[5]->isHidden()) << c.mA;
    }
  }
  EXPECT_TRUE(IsRed(form_->lblDACCurRange)) << "0 mA lies below the range";
  // Enter rewrites the text as the current the word really gives.
  Type(form_->txtDACOutCurrent, "8.575");
  Enter(form_->txtDACOutCurrent);
  EXPECT_EQ(form_->txtDACOutCurrent->text(), "8.574959");
  EXPECT_FALSE(IsRed(form_->lblDACCurRange));
  EXPECT_EQ(Bits(NewReg(2), 31, 10), Bits(CurReg(2), 31, 10)) << "the bits above the word are kept";
}

TEST_F(ControlTest, RsetZeroFallsBackToTheDefaultAndTooLargeIsMarked) {
  Type(form_->txtDACRsetVal, "1000");
  TypeMore(form_->txtDACRsetVal, "1");
  EXPECT_FALSE(form_->lblErr[4]->isHidden());
  EXPECT_EQ(G().gEvalBd->DACRset(), 1000.0) << "10001 is refused; the last good edit stays";
  Type(form_->txtDACRsetVal, "2460");
  EXPECT_TRUE(form_->lblErr[4]->isHidden());
  Type(form_->txtDACRsetVal, "0");
  EXPECT_EQ(G().gEvalBd->DACRset(), 2460.0) << "0 is taken only at the commit";
  Enter(form_->txtDACRsetVal);
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].title, "Sorry!");
  EXPECT_EQ(box_.boxes[0].text,
            "The DAC RSet Value should never be 0 Ohms!\r\nReseting DAC RSet value to it's default value.");
  EXPECT_EQ(form_->txtDACRsetVal->text(), "4620");
  EXPECT_EQ(G().gEvalBd->DACRset(), 4620.0);
  EXPECT_EQ(form_->lblDACCurRange->text(), "(0.004mA - 4.566mA)");
}

TEST_F(ControlTest, DacSpinWrapsAndIsNotLeftPending) {
  struct Case {
    int from;
    int direction;
    const char* step;
    int to;
  } cases[] = {{1023, +1, "1", 0}, {0, -1, "1", 1023}, {100, +1, "10", 110}, {5, -1, "10", 1019}};
  for (const auto& c : cases) {
    std::string reg = NewReg(2);
    for (int b = 0; b < 10; ++b) reg[reg.size() - 1 - b] = ((c.from >> b) & 1) ? '1' : '0';
    G().gEvalBd->RegMapNew().SetRegValue(2, reg);
    form_->txtDACGainStep->setText(c.step);
    form_->vscDACGain->Step(c.direction);
    EXPECT_EQ(DacWord(NewReg(2)), c.to) << c.from << " " << c.direction;
    EXPECT_EQ(CurReg(2), NewReg(2)) << "no board: both maps take the word";
    EXPECT_EQ(form_->vscDACGain->Value(), 0);
  }
}

TEST_F(ControlTest, MatchedLatencyAndSineWaveMakeLoadBlinkDrgBitsDoNot) {
  ASSERT_FALSE(form_->HasPendingEdits());
  G().gEvalBd->RegMapNew().SetRegBitValue(0, 2, 1);  // a bit of the DRG window
  EXPECT_FALSE(form_->HasPendingEdits());
  form_->chkEnMatchedLatency->click();
  EXPECT_EQ(Bits(NewReg(0), 26, 26), "1");
  EXPECT_TRUE(form_->HasPendingEdits());
  form_->LoadClick();
  EXPECT_FALSE(form_->HasPendingEdits());
  form_->optWaveSelect[1]->click();
  EXPECT_EQ(Bits(NewReg(0), 0, 0), "1");
  EXPECT_TRUE(form_->HasPendingEdits());
}

// Register writes and I/O update pulses on the wire: "W<addr>", "U" (port A with I/O update high).
std::vector<std::string> WireTokens(const SimTrace& trace) {
  std::vector<std::string> tokens;
  for (const auto& t : trace) {
    if (t.in || !t.ok || t.bytes.empty()) continue;
    if (t.pipe == 3 && t.bytes.size() > 8) {
      int instruction = 0;
      for (int i = 0; i < 8; ++i) instruction = instruction * 2 + (t.bytes[i] & 1);
      if ((instruction & 0x80) == 0) tokens.push_back("W" + std::to_string(instruction & 0x1F));
    } else if (t.pipe == 0 && t.bytes[0] == 1 && t.bytes.size() > 1 && (t.bytes[1] & 0x08)) {
      tokens.push_back("U");
    }
  }
  return tokens;
}

TEST_F(ConnectedControlTest, LoadPulsesAfterRegisterZeroEvenInManualMode) {
  for (bool autoUpdate : {false, true}) {
    G().gEvalBd->SetAutoIOUpdate(autoUpdate);
    rig_.backend->ClearTrace();
    form_->LoadClick();
    const std::vector<std::string> manual = {"W1", "W0", "U", "W2"};
    const std::vector<std::string> automatic = {"W1", "W0", "U", "W2", "U"};
    EXPECT_EQ(WireTokens(rig_.backend->Trace()), autoUpdate ? automatic : manual);
  }
}

TEST_F(ConnectedControlTest, SpinWritesTheChipAtOnceAndPinToggleDrivesTheBoard) {
  form_->txtDACGainStep->setText("1");
  const int before = DacWord(NewReg(2));
  form_->vscDACGain->Step(+1);
  EXPECT_EQ(DacWord(rig_.Chip().ActiveValue(2)), (before + 1) % 1024);
  EXPECT_EQ(CurReg(2), NewReg(2));

  form_->chkEXTPD->click();
  EXPECT_EQ(G().gEvalBd->PwrDwnCtl(), 1);
  EXPECT_EQ(rig_.backend->Board(0)->PortValue(SimBoard::Port::D) & 0x02, 0x02);
}

TEST_F(ConnectedControlTest, PllLockIndicatorFollowsTheChip) {
  // 25 MHz x10: the PLL locks at 250 MHz.
  Type(form_->txtExtClock, "25");
  rig_.Chip().SetExternalClkFreq(25);
  form_->cmbClockInputMode->setCurrentIndex(0);
  form_->cmbMultiVal->setCurrentIndex(10);
  form_->LoadClick();
  EXPECT_EQ(form_->PLLLockState(), 1);
  G().gUSBConnected = false;
  form_->UdPLLLock();
  EXPECT_EQ(form_->PLLLockState(), 0);
}

}  // namespace
