// The DRG window on a simulated board, driven with real key and mouse events: ramp fields into their register bits,
// the ramp type and its frames, the direction buttons on the profile pins, the LOAD indicator's register 0 bits,
// the double-click editors, the layout by operating mode, and setup files.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "chip/NumberText.h"
#include "chip/modSetupFile.h"
#include "drg/frmDRG.h"
#include "drg/frmEditDRGRampRate.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/frmSTControl.h"
#include "tests/common/ModalDialog.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/SpinButton.h"

namespace {

// Works the next modal dialog of type D as the user does, in its own active window.
template <typename D>
void OnModal(std::function<void(D&)> act) {
  // Makes the dialog the active window before the handler runs, because Qt reports keyboard focus
  // only inside the active window and several handlers check hasFocus(). The handler is captured
  // by value since the act parameter is gone once OnModal returns.
  OnModalDialog<D>([act](D& d) {
    QApplication::setActiveWindow(&d);
    act(d);
  });
}

// Starts each test from register 0 with bit 11 set and adds click helpers that send mouse events
// to the widgets, so the windows' own signal handling runs instead of setters.
class DRGTest : public DRGWindowTest {
 protected:
  DRGTest() : DRGWindowTest({11}) {}  // ramp generator mode
  // A check box reacts to a click on its box or caption, at its left end.
  static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
  // not to the list itself. On lstLSDest row 0 is the frequency ramp and row 1 the phase ramp.
  void ClickRow(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
};

TEST_F(DRGTest, TypedRampFieldsLandInTheirBitsAndKeepTheOthers) {
  EXPECT_EQ(win->windowTitle(), "DRG \\ Programable Modulus");
  // Both registers start as all ones, so a field that wrote outside its own bits would leave a
  // zero where the test expects a one.
  bd->RegMapNew().SetRegValue(6, std::string(64, '1'));
  bd->RegMapNew().SetRegValue(7, std::string(64, '1'));
  win->RefreshFormVals();
  TypeEnter(win->txtLSSweepFreq0, "10");
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "10.000000009");
  // The tag holds the register word behind the text. At 250 MHz, 10 / 250 · 2^32 = 171798691.84,
  // which rounds to 171798692; converted back, that word reads 10.000000009, so the box shows what
  // the chip can really produce.
  EXPECT_EQ(win->txtLSSweepFreq0->Tag(), "171798692");
  EXPECT_EQ(NewReg(6).substr(32), "00001010001111010111000010100100");
  EXPECT_EQ(NewReg(6).substr(0, 32), std::string(32, '1'));
  EXPECT_TRUE(win->cmdLoad->hasFocus()) << "Enter moves on to LOAD";
  QTest::keyClick(win->cmdLoad, Qt::Key_Return);  // and presses it
  EXPECT_EQ(Chip().ActiveValue(6), NewReg(6));
  bd->RegMapNew().SetRegValue(6, std::string(64, '1'));
  // The raw write to the map above is not followed by RefreshFormVals(), so the box still shows
  // the word from the typed 10 MHz: 171798692 is 0A3D70A4 in hex.
  EXPECT_EQ(win->txtBaseFTW->text(), "0A3D70A4") << "the modulus group shows the same bits";

  TypeEnter(win->txtLSRisingDFW0, "0.001");
  EXPECT_EQ(win->txtLSRisingDFW0->text(), "0.001000008");
  // The rising step sits in the low half of register 7: 0.001 / 250 · 2^32 = 17179.87, rounded to
  // 17180, or 431C in hex.
  EXPECT_EQ(NewReg(7).substr(32), "00000000000000000100001100011100");

  // One count of the 16-bit ramp rate word lasts 1/250 = 0.004 at this clock, so the largest word,
  // 65535, gives 262.14. The typed 300 is clipped to that, with a message.
  TypeEnter(win->txtLSRisingRR, "300");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].title, "Maximum Ramp Rate Time Exceeded!!!");
  EXPECT_EQ(win->txtLSRisingRR->text(), "262.1400");
  // The rising word fills the low 16 bits with ones, while the falling word in the high 16 bits
  // keeps its value of 1.
  EXPECT_EQ(NewReg(8), "0000000000000001" + std::string(16, '1'));
  EXPECT_NE(CurReg(7), NewReg(7)) << "RegMapNew only until LOAD";
}

// A negative value pasted into a box without a sign (the keys keep signs out) is clipped to 0, and the message names
// that bound, in every kind of ramp field and in the ramp rate editor's word.
TEST_F(DRGTest, PastedNegativesAreClippedToZeroNamingTheBound) {
  // Pasting gets past the key filter that would drop the minus sign. The assertion inside proves
  // that the negative text really reached the box before Enter commits it; when it fails it leaves
  // only the lambda, not the test.
  auto paste = [](QLineEdit* box, const char* text) {
    QApplication::clipboard()->setText(text);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(box->text(), text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  const struct {
    ValueBox* box;
    const char* pasted;
    const char* shown;
    const char* bound;  // in the message
  } cases[] = {{win->txtLSRisingDFW0, "-5", "0.000000000", "below 0 MHz"},
               {win->txtLSSweepFreq1, "-123", "0.000000000", "below 0 MHz"},
               {win->txtLSFallingRR, "-2", "0.0000", "to  0"}};
  for (const auto& c : cases) {
    // Commits a nonzero value first, so that the zero text and zero tag checked below can come
    // only from the clipping. Clearing the notes then leaves just the message for the pasted value
    // to be counted.
    TypeEnter(c.box, "1");
    notes.Clear();
    paste(c.box, c.pasted);
    EXPECT_EQ(c.box->text(), c.shown) << c.pasted;
    EXPECT_EQ(c.box->Tag(), "0") << c.pasted;
    ASSERT_EQ(notes.boxes.size(), 1u) << c.pasted << " is not clipped silently";
    EXPECT_NE(notes.boxes[0].text.find(c.bound), std::string::npos) << notes.boxes[0].text;
  }
  notes.Clear();
  // The handler has to be set up before the double click further down, because that click opens
  // the modal dialog and returns only once the dialog has closed.
  OnModal<frmEditDRGRampRate>([&](frmEditDRGRampRate& d) {
    paste(d.txtDec, "-5");
    EXPECT_EQ(d.txtDec->text(), "00000");
    ASSERT_EQ(notes.boxes.size(), 1u);
    EXPECT_EQ(notes.boxes[0].text, "The decimal value of the Delta Frequency Ramp Rate Word should not be below 0");
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtLSRisingRR, Qt::LeftButton);
}

TEST_F(DRGTest, KeysOfEachFieldKind) {
  win->txtLSFallingDFW1->setFocus();
  win->txtLSFallingDFW1->clear();
  win->txtLSFallingDFW1->Entry().SetMaxLength(0);
  QTest::keyClicks(win->txtLSFallingDFW1, "-1e2.5.x+3");
  // The minus, the e, the second point, the x and the plus are dropped key by key, which leaves 1,
  // 2, the point, 5 and 3.
  EXPECT_EQ(win->txtLSFallingDFW1->text(), "12.53");
  win->txtLSFallingRR->clear();
  QTest::keyClicks(win->txtLSFallingRR, "1e.5.");
  EXPECT_EQ(win->txtLSFallingRR->text(), "1.5");
  // The phase boxes belong to the phase ramp, so its row is chosen before anything is typed into
  // them.
  ClickRow(win->lstLSDest, 1);
  win->txtLSSweepPhase1->clear();
  QTest::keyClicks(win->txtLSSweepPhase1, "1e1");
  EXPECT_EQ(win->txtLSSweepPhase1->text(), "1E1") << "a phase takes the exponent";
  QTest::keyClick(win->txtLSSweepPhase1, Qt::Key_Return);
  // 1E1 means 10 degrees. A phase word has 14 bits, so 10 / 360 · 16384 = 455.1 becomes 455, and
  // 455 · 360 / 16384 reads back as 9.998.
  EXPECT_EQ(win->txtLSSweepPhase1->text(), "9.998");
}

TEST_F(DRGTest, RampTypePhaseSwapsFramesBubbleAndTheSingleToneGraying) {
  frmSTControl st;
  st.RefreshFormVals();
  EXPECT_TRUE(IsGrayed(st.txtOutFreqST));
  EXPECT_FALSE(IsGrayed(st.txtPhaseOffsetST));
  EXPECT_TRUE(win->fraSweepWord0[0]->isVisible());
  EXPECT_NE(win->lblBubbleMsg->text().indexOf("When ramping frequency"), -1);

  // The Single Tone window is not refreshed after this click, so the change in its graying checked
  // below has to come from the DRG window's own handling of the ramp type.
  ClickRow(win->lstLSDest, 1);
  EXPECT_EQ(NewReg(0), Reg0With({11, 12}));
  EXPECT_TRUE(win->fraSweepWord0[1]->isVisible());
  EXPECT_TRUE(win->fraSweepWord1[1]->isVisible());
  EXPECT_FALSE(win->fraSweepWord0[0]->isVisible());
  EXPECT_EQ(win->lblBubbleMsg->text(),
            "When ramping phase, the frequency value on the Single Tone Control window, sets the output frequency.");
  EXPECT_FALSE(IsGrayed(st.txtOutFreqST));
  EXPECT_TRUE(IsGrayed(st.txtPhaseOffsetST));

  ClickRow(win->lstLSDest, 0);
  // Going back to frequency clears bit 12 alone; bit 11, the ramp enable, stays set.
  EXPECT_EQ(NewReg(0), Reg0With({11}));
  EXPECT_TRUE(IsGrayed(st.txtOutFreqST));
}

TEST_F(DRGTest, DirectionButtonsDriveTheProfilePinsAtOnce) {
  QTest::mouseClick(win->optBiDir, Qt::LeftButton);
  // The pins form the profile number with P0 as the lowest bit, so P0 = 1, P1 = 1 and P2 = 0
  // select profile 3.
  EXPECT_EQ(bd->P0(), 1);
  EXPECT_EQ(bd->P1(), 1);
  EXPECT_EQ(bd->P2(), 0);
  EXPECT_EQ(Chip().ActiveProfile(), 3);
  QTest::mouseClick(win->optStop, Qt::LeftButton);
  EXPECT_EQ(bd->P0() + bd->P1() + bd->P2(), 0);
  EXPECT_EQ(Chip().ActiveProfile(), 0);
  QTest::mouseClick(win->optSweepUp, Qt::LeftButton);
  EXPECT_EQ(Chip().ActiveProfile(), 1);
  EXPECT_EQ(NewReg(6), std::string(64, '0')) << "the buttons touch no ramp register";

  // Profiles 4 to 7 have P2 high, which no button stands for. The two lower pins alone pick the
  // button: 6 is binary 110, its lower pins read 2, and that is the sweep down button.
  struct Case {
    int profile;
    QPushButton* shown;
  } cases[] = {{4, win->optStop}, {5, win->optSweepUp}, {6, win->optSweepDwn}, {7, win->optBiDir}};
  for (const auto& c : cases) {
    bd->SetActiveProfile(c.profile);
    win->RefreshFormVals();
    EXPECT_TRUE(c.shown->isChecked()) << c.profile;
    // Showing the direction must not write it back: a refresh that pressed the button in code
    // would turn profile 6 into 2.
    EXPECT_EQ(Chip().ActiveProfile(), c.profile);
  }
}

TEST_F(DRGTest, ADirectionThatDoesNotReachTheBoardIsReported) {
  // Only one transfer is made to fail, so the first click ends in the warning and the second click
  // on the same button must send the direction again.
  backend->Faults().FailNextOnPipe(0);
  QTest::mouseClick(win->optSweepDwn, Qt::LeftButton);
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].text, "The ramp direction could not be set on the evaluation board.");
  EXPECT_EQ(notes.boxes[0].icon, MsgIcon::Warning);
  QTest::mouseClick(win->optSweepDwn, Qt::LeftButton);
  EXPECT_EQ(Chip().ActiveProfile(), 2) << "a second click gets through";
  EXPECT_EQ(notes.boxes.size(), 1u);
}

TEST_F(DRGTest, StateTriggerNamesTheStopButton) {
  EXPECT_EQ(win->optStop->text(), "Reset");
  ClickBox(win->chkLSStateTrigActive);
  EXPECT_EQ(win->optStop->text(), "Stop");
  EXPECT_EQ(NewReg(0), Reg0With({11, 9}));
  ClickBox(win->chkLSStateTrigActive);
  EXPECT_EQ(win->optStop->text(), "Reset");
  // Sets bit 9 in the map instead of clicking the box, to show that the caption also follows the
  // register when the window is refreshed.
  bd->RegMapNew().SetRegValue(0, Reg0With({11, 9}));
  win->RefreshFormVals();
  EXPECT_EQ(win->optStop->text(), "Stop");
}

TEST_F(DRGTest, OptionBoxesWriteTheirRegister0Bits) {
  const std::pair<QCheckBox*, int> boxes[] = {{win->chkAutoClrFreqAccum, 2},
                                              {win->chkLoadSRRonIOUD, 3},
                                              {win->chkLSNoDwell, 8},
                                              {win->chkDCOutputActive, 10},
                                              {win->chkClrFreqAccum, 15}};
  // Each box is clicked on and off again, and the whole register is compared both times, so a box
  // that touched a second bit or failed to clear its own would show up.
  for (const auto& [box, bit] : boxes) {
    ClickBox(box);
    EXPECT_EQ(NewReg(0), Reg0With({11, bit})) << bit;
    ClickBox(box);
    EXPECT_EQ(NewReg(0), Reg0With({11})) << bit;
  }
}

TEST_F(DRGTest, LoadBlinksForItsOwnBitsAndBit13Only) {
  // Loading first makes the new and current maps agree, so each later answer of HasPendingEdits()
  // depends only on the bits changed here.
  win->LoadClick();
  EXPECT_FALSE(win->HasPendingEdits());
  bd->RegMapNew().SetRegValue(0, Reg0With({}));  // the Control window clears DRG enable
  EXPECT_FALSE(win->HasPendingEdits());
  bd->RegMapNew().SetRegValue(0, Reg0With({11, 13}));  // e.g. the Debug window
  EXPECT_TRUE(win->HasPendingEdits());
  // Calls the timer's handler directly, so the test need not wait for a real tick before the
  // indicator shows.
  win->tmrLoadFlash_Timer();
  EXPECT_TRUE(win->lblLoadFlash->isVisible());
  QTest::mouseClick(win->cmdLoad, Qt::LeftButton);
  EXPECT_EQ(Chip().ActiveValue(0), Reg0With({11, 13}));
  EXPECT_FALSE(win->HasPendingEdits());
}

TEST_F(DRGTest, DoubleClickedPhaseOneStoresItsBitsOnly) {
  bd->RegMapNew().SetRegValue(0, Reg0With({11, 12}));
  bd->RegMapNew().SetRegValue(6, std::string(64, '1'));
  win->RefreshFormVals();
  OnModal<frmEditPhaseOffset1>([](frmEditPhaseOffset1& d) {
    TypeEnter(d.txtDecVal, "8192");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtLSSweepPhase1, Qt::LeftButton);
  EXPECT_EQ(win->txtLSSweepPhase1->text(), "180.000");
  // The 14-bit phase word sits at the top of register 6. 8192 is half of 16384, hence 180 degrees
  // and a single leading one; the 50 bits below it must keep their ones, including the unused rest
  // of the upper half.
  EXPECT_EQ(NewReg(6), "10000000000000" + std::string(50, '1'));
}

// Whichever editor a ramp field opens, closing it by OK or Cancel leaves the focus on LOAD, not in the field: LOAD is
// the window's focus widget, which takes the keys once the window is active again.
TEST_F(DRGTest, AClosedEditorLeavesTheFocusOnLoad) {
  // Finds the button by object name, so the same helper closes all three editor types.
  auto close = [](QDialog& d, bool ok) {
    QTest::mouseClick(d.findChild<QPushButton*>(ok ? "OKButton" : "CancelButton"), Qt::LeftButton);
  };
  for (bool ok : {true, false}) {
    OnModal<frmEditOutFreq>([&](frmEditOutFreq& d) { close(d, ok); });
    QTest::mouseDClick(win->txtLSRisingDFW0, Qt::LeftButton);
    // Lets queued events run before the focus is read, since focus changes may still be pending
    // when the dialog returns.
    QApplication::processEvents();
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "frequency editor, OK " << ok;
    OnModal<frmEditDRGRampRate>([&](frmEditDRGRampRate& d) { close(d, ok); });
    QTest::mouseDClick(win->txtLSFallingRR, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "ramp rate editor, OK " << ok;
  }
  ClickRow(win->lstLSDest, 1);
  OnModal<frmEditPhaseOffset1>([&](frmEditPhaseOffset1& d) { close(d, false); });
  QTest::mouseDClick(win->txtLSSweepPhase0, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(win->focusWidget(), win->cmdLoad) << "phase editor";
}

TEST_F(DRGTest, RampRateEditorShowsTheWordFourWaysAndCancelKeepsEverything) {
  bd->RegMapNew().SetRegValue(8,
                              "0000000000000001"
                              "0000000011111010");  // rising word 250
  win->RefreshFormVals();
  ASSERT_EQ(win->txtLSRisingRR->text(), "1.0000");
  OnModal<frmEditDRGRampRate>([](frmEditDRGRampRate& d) {
    EXPECT_EQ(d.windowTitle(), "Edit Rising Step Interval");
    EXPECT_EQ(d.txtRampRateTime->text(), "1.0000");
    EXPECT_EQ(d.txtDec->text(), "00250");
    EXPECT_EQ(d.txtHex->text(), "00FA");
    EXPECT_EQ(d.txtBin[1]->text(), "00000000");
    EXPECT_EQ(d.txtBin[0]->text(), "11111010");
    // One press of the up arrow adds one count, not a fixed amount of time: 251 · 0.004 = 1.0040,
    // and all four views of the word must move together.
    QTest::mouseClick(d.vscRampRateTime->findChild<QWidget*>("up"), Qt::LeftButton);
    EXPECT_EQ(d.txtRampRateTime->text(), "1.0040");
    EXPECT_EQ(d.txtDec->text(), "00251");
    EXPECT_EQ(d.txtHex->text(), "00FB");
    EXPECT_EQ(d.txtBin[0]->text(), "11111011");
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtLSRisingRR, Qt::LeftButton);
  EXPECT_EQ(win->txtLSRisingRR->text(), "1.0000");
  EXPECT_EQ(win->txtLSRisingRR->Tag(), "250");
  EXPECT_EQ(NewReg(8),
            "0000000000000001"
            "0000000011111010");

  OnModal<frmEditDRGRampRate>([](frmEditDRGRampRate& d) {
    EXPECT_EQ(d.windowTitle(), "Edit Falling Step Interval");
    TypeEnter(d.txtHex, "FFFF");
    EXPECT_EQ(d.txtRampRateTime->text(), "262.1400");
    EXPECT_TRUE(d.OKButton->hasFocus());
    QTest::keyClick(d.OKButton, Qt::Key_Return);  // Enter presses OK
  });
  QTest::mouseDClick(win->txtLSFallingRR, Qt::LeftButton);
  EXPECT_EQ(win->txtLSFallingRR->text(), "262.1400");
  // Only the falling half takes the new word; the rising half still holds 250, binary 11111010.
  EXPECT_EQ(NewReg(8), std::string(16, '1') + "0000000011111010");
}

// Leaving a box of the ramp rate editor by mouse commits it and leaves the focus where the user clicked, also when
// the commit refuses the value; only Enter hands the focus on to OK.
TEST_F(DRGTest, RampRateEditorFocusFollowsTheUser) {
  OnModal<frmEditDRGRampRate>([](frmEditDRGRampRate& d) {
    d.txtDec->setFocus();
    d.txtDec->selectAll();
    QTest::keyClicks(d.txtDec, "70000");
    // 70000 is above 65535, the largest 16-bit word. This click takes the focus away from the
    // decimal box, and that loss of focus is what commits it.
    QTest::mouseClick(d.txtHex, Qt::LeftButton);
    EXPECT_EQ(d.txtDec->text(), "00000") << "refused on the way out";
    EXPECT_TRUE(d.txtHex->hasFocus()) << "and the focus stays where the user clicked";
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
  QTest::mouseDClick(win->txtLSRisingRR, Qt::LeftButton);
}

TEST_F(DRGTest, ALaterClockChangesTheShownValuesNotTheWords) {
  TypeEnter(win->txtLSSweepFreq0, "10");
  bd->RegMapNew().SetRegValue(8,
                              "0000000011111010"
                              "0000000011111010");
  win->RefreshFormVals();
  const std::string reg6 = NewReg(6);
  // The words stay and only their meaning changes. With a clock ten times slower, word 171798692
  // reads about 1 MHz instead of 10, and 250 counts last 250 / 25 = 10 instead of 1.
  bd->SetExternalClkFreq(25);  // PLL bypassed: 25 MHz
  win->UpdateFreqsAndRRs();
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "1.0000000009");
  EXPECT_EQ(win->txtLSRisingRR->text(), "10.0000");
  EXPECT_EQ(NewReg(6), reg6);
}

TEST_F(DRGTest, OperatingModesGrayHideAndSize) {
  // Each row names the register 0 bits that are set and the layout they must give. Bit 16 grays
  // the ramp fields even with bit 11 set, and bit 28 swaps the ramp frames for the modulus group.
  struct Case {
    std::initializer_list<int> bits;
    bool rampShown, pmShown, rampGray, bubble;
  } cases[] = {{{11}, true, false, false, true},
               {{}, true, false, true, false},
               {{16, 11}, true, false, true, false},
               {{28}, false, true, true, false}};
  for (const auto& c : cases) {
    bd->RegMapNew().SetRegValue(0, Reg0With(c.bits));
    win->RefreshFormVals();
    EXPECT_EQ(win->sfDRGSetup->isVisible(), c.rampShown);
    EXPECT_EQ(win->sfDRGOptions->isVisible(), c.rampShown);
    EXPECT_EQ(win->sfPMSetup->isVisible(), c.pmShown);
    EXPECT_EQ(win->pbxBubbleMsg->isVisible(), c.bubble);
    EXPECT_EQ(IsGrayed(win->txtLSSweepFreq0), c.rampGray);
    EXPECT_EQ(IsGrayed(win->chkLSNoDwell), c.rampGray);
    EXPECT_EQ(win->optSweepUp->isEnabled(), !c.rampGray);
    // Graying is a matter of look for the fields: a grayed box still counts as enabled, while the
    // direction buttons are really disabled.
    EXPECT_TRUE(win->txtLSSweepFreq0->isEnabled());
    EXPECT_TRUE(win->cmdLoad->isVisible());
    // The window changes size with the mode, so the lower edge of LOAD, mapped into window
    // coordinates, must stay inside it in every layout.
    EXPECT_LE(win->cmdLoad->mapTo(win.get(), QPoint()).y() + win->cmdLoad->height(), win->height());
  }
  bd->RegMapNew().SetRegValue(0, Reg0With({11}));
  win->RefreshFormVals();
  const int rampWidth = win->width();
  bd->RegMapNew().SetRegValue(0, Reg0With({28}));
  win->RefreshFormVals();
  EXPECT_LT(win->width(), rampWidth) << "mode 2 shrinks to the modulus group";
}

class DRGSetupFileTest : public DRGTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DRGSetupFileTest, SetupFilesRestoreTheRampRegistersAndTheirView) {
  if (!GetParam()) {  // no board at all: the program works on its two maps
    G().gEZUSB = nullptr;
    G().gUSBConnected = false;
  }
  TypeEnter(win->txtLSSweepFreq1, "100");
  TypeEnter(win->txtLSFallingDFW1, "0.5");
  TypeEnter(win->txtLSFallingRR, "2");
  QTest::mouseClick(win->cmdLoad, Qt::LeftButton);  // a setup file holds what the chip (or RegMapCur) holds
  QTemporaryDir dir;
  const std::string file = dir.filePath("ramp.stp").toStdString();
  ASSERT_TRUE(SaveSetup(*bd, file));
  const std::string r6 = NewReg(6), r7 = NewReg(7), r8 = NewReg(8);
  // Wipes the ramp registers so that only the file can bring the values back. Register 8 is 32
  // bits wide, the other two 64, and the string length has to match.
  for (int a : {6, 7, 8}) bd->RegMapNew().SetRegValue(a, std::string(a == 8 ? 32 : 64, '0'));
  win->RefreshFormVals();
  ASSERT_EQ(win->txtLSSweepFreq1->text(), "0.000000000");
  ASSERT_TRUE(LoadSetup(*bd, file));
  win->RefreshFormVals();
  EXPECT_EQ(NewReg(6), r6);
  EXPECT_EQ(NewReg(7), r7);
  EXPECT_EQ(NewReg(8), r8);
  // Loading a setup fills the current map as well as the new one, with or without a board.
  EXPECT_EQ(CurReg(8), r8);
  // 100 MHz becomes word 1717986918 after rounding, which reads back slightly low. The restored
  // text therefore comes from the stored word, not from the text once typed.
  EXPECT_EQ(win->txtLSSweepFreq1->text(), "99.999999977");
  EXPECT_EQ(win->txtLSFallingDFW1->text(), "0.500000024");
  EXPECT_EQ(win->txtLSFallingRR->text(), "2.0000");
  if (GetParam()) {
    EXPECT_EQ(Chip().ActiveValue(8), r8) << "the chip took them too";
  }
}
// Bool() runs the test once with false, where the board connection is taken away, and once with
// true, where the chip's registers are checked too.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutBoard, DRGSetupFileTest, ::testing::Bool());

}  // namespace
