// The Debug window on a simulated board, driven by key and mouse events: the register list and byte boxes, the
// binary and hex boxes following each other, Load Reg and Read Reg online and offline, and the pin check boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/gui/FormRegistry.h"
#include "panels/frmSTControl.h"
#include "shell/frmDebug.h"
#include "shell/frmRegMapVals.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/RefreshRouting.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Register values are written as bit strings with the most significant bit first, so byte 0 is the
// last eight characters: here 01111000, hex 78, while byte 3 is 00010010, hex 12.
const std::string k12345678 = "00010010001101000101011001111000";
const std::string kFTW100MHz = "01100110011001100110011001100110";

// Edit state is told apart by text colour alone: the window's lNormDataColor, lNewDataColor and
// lReadDataColor are compared with the Text role of the box's palette.
QColor TextColour(const QLineEdit* box) { return box->palette().color(QPalette::Text); }

// Builds a shown and active window on a simulated rig for each test. The board count passed in
// decides between online and offline, and the helpers drive the window through key and mouse
// events rather than by setting texts.
class DebugTest : public SimRigTest {
 protected:
  explicit DebugTest(int boards = 1) : SimRigTest(boards) {
    // Derived from the board count, so the offline fixture's 0 gives false; it is in place before
    // the window is built.
    G().gUSBConnected = boards > 0;
    win = std::make_unique<frmDebug>();
    win->show();
    win->activateWindow();
    // Focus and key handling depend on the window being active. EXPECT is used because ASSERT
    // returns from the function and cannot be used in a constructor, so a failure here is recorded
    // and the test still runs.
    EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
  }

  // Picks the register at `address` in the list with the keyboard.
  void Select(int address) {
    // Home goes to item 0 and each Down moves one item on, which reaches the register because
    // items stand in address order from 0. A failed ASSERT at the end leaves just this helper; the
    // calling test carries on.
    QComboBox* list = win->cmbRegAddr;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < address; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(win->SelectedAddress(), address);
  }
  // Clicks into `box` (which selects its text) and types `text` over it.
  static void TypeInto(QLineEdit* box, const char* text) {
    // Key events pass through the box's own input handling, which setText would bypass, and the
    // first key replaces the selected text.
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();  // what focus-in does once the event loop runs
    QTest::keyClicks(box, text);
  }
  // Types the register's value byte by byte into the hex boxes, most significant byte first ("12345678").
  void TypeHex(const std::string& hex) {
    // Needs an even number of digits. For "12345678" n is 4: i = 0 types "12" into box 3, and i =
    // 3 types "78" into box 0.
    const int n = static_cast<int>(hex.size()) / 2;
    for (int i = 0; i < n; ++i) TypeInto(win->txtHexDataByte[n - 1 - i], hex.substr(2 * i, 2).c_str());
  }
  // Clicks a button where its caption or check mark is (a check box's own area may reach far beyond them).
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

  // Owned by the derived fixture, so the window is destroyed before the SimRigTest base and the
  // rig it works on.
  std::unique_ptr<frmDebug> win;
};

class OfflineDebugTest : public DebugTest {
 protected:
  OfflineDebugTest() : DebugTest(0) {}
};

TEST_F(DebugTest, ListsEveryRegisterAndShowsItsBytesFromTheRight) {
  EXPECT_EQ(win->windowTitle(), "Debug");
  ASSERT_EQ(win->cmbRegAddr->count(), 17);
  EXPECT_EQ(win->cmbRegAddr->itemText(0), "CFR1 - 00H");
  EXPECT_EQ(win->cmbRegAddr->itemText(16), "PROFILE7 - 10H");
  EXPECT_EQ(win->cmbRegAddr->itemData(16).toInt(), 16);

  // Just registers 0 and 6 are set here; the rows for 1 and 9 below check values the maps already
  // hold.
  SetBoth(0, k12345678);
  SetBoth(6, "1111111100000000000000000000000000000000000000000000000010000001");
  win->RefreshFormVals();  // as the main window's routing does after a change of the maps
  // The widths go 4, 2, 8, 6 bytes, so boxes have to be switched off and on again between rows,
  // and stale digits from a wider register would show up.
  struct Case {
    int address;
    int present;
    const char* byte0;
    const char* hex0;
    const char* hexTop;  // hex box of the top present byte
  } cases[] = {{0, 4, "01111000", "78", "12"},
               {1, 2, "00100010", "22", "15"},
               {6, 8, "10000001", "81", "FF"},
               {9, 6, "00000000", "00", "00"}};
  for (const Case& c : cases) {
    Select(c.address);
    for (int i = 0; i < 8; ++i) {
      const bool present = i < c.present;
      EXPECT_EQ(win->txtByte[i]->isEnabled(), present) << c.address << " byte " << i;
      EXPECT_EQ(win->lblBitRange[i]->isEnabled(), present);
      EXPECT_EQ(win->txtHexDataByte[i]->isEnabled(), present);
      EXPECT_EQ(win->lblHex[i]->isEnabled(), present);
      if (!present) {
        EXPECT_EQ(win->txtByte[i]->text(), "++++++++");
        EXPECT_EQ(win->txtHexDataByte[i]->text(), "++");
      }
      EXPECT_EQ(TextColour(win->txtByte[i]), win->lNormDataColor);
    }
    EXPECT_EQ(win->txtByte[0]->text(), c.byte0) << c.address;
    EXPECT_EQ(win->txtHexDataByte[0]->text(), c.hex0) << c.address;
    // The top byte sits at index present - 1: for register 6 that is box 7, holding the leading
    // 11111111, hex FF.
    EXPECT_EQ(win->txtHexDataByte[c.present - 1]->text(), c.hexTop) << c.address;
  }
  Select(0);
  // Box i covers bits 8i+7 down to 8i. The label of box 7 keeps its range even though register 0
  // has four bytes and the label is disabled.
  EXPECT_EQ(win->lblBitRange[0]->text(), "<7:0>");
  EXPECT_EQ(win->lblBitRange[7]->text(), "<63:56>");
  EXPECT_EQ(win->txtByte[3]->text(), "00010010");
  EXPECT_GT(win->txtByte[1]->x(), win->txtByte[2]->x()) << "byte 0 stands rightmost";
}

TEST_F(DebugTest, BinaryAndHexBoxesFollowEachOtherAndTakeOnlyTheirDigits) {
  Select(3);
  QLineEdit* byte = win->txtByte[0];
  QTest::mouseClick(byte, Qt::LeftButton);
  byte->selectAll();
  QTest::keyClick(byte, Qt::Key_Backspace);
  // A single digit is left unpadded on purpose: the hex box must already read 01 while the binary
  // box still holds just "1".
  QTest::keyClicks(byte, "1");
  EXPECT_EQ(win->txtHexDataByte[0]->text(), "01") << "the hex box follows at once";
  EXPECT_EQ(TextColour(byte), win->lNewDataColor);
  EXPECT_EQ(TextColour(win->txtHexDataByte[0]), win->lNewDataColor);
  QTest::keyClick(byte, Qt::Key_Tab);
  EXPECT_EQ(byte->text(), "00000001") << "leaving the box pads it";

  // Lower case is turned into upper case, and one hex digit counts as the low half of the byte, so
  // F gives 00001111 before the hex box itself is padded.
  TypeInto(win->txtHexDataByte[1], "f");
  EXPECT_EQ(win->txtHexDataByte[1]->text(), "F");
  EXPECT_EQ(win->txtByte[1]->text(), "00001111");
  QTest::keyClick(win->txtHexDataByte[1], Qt::Key_Tab);
  EXPECT_EQ(win->txtHexDataByte[1]->text(), "0F");

  // Keys and pasted text alike: only binary digits reach a byte box, only hex digits a hex box.
  TypeInto(win->txtByte[2], "1 a2 0+1");
  EXPECT_EQ(win->txtByte[2]->text(), "101");
  // A paste with one wrong digit is refused as a whole. Were just the 2 dropped, the selected 101
  // would have been replaced by "1".
  QApplication::clipboard()->setText("12");
  win->txtByte[2]->selectAll();
  win->txtByte[2]->paste();
  EXPECT_EQ(win->txtByte[2]->text(), "101");
  QApplication::clipboard()->setText("ab");
  win->txtHexDataByte[3]->setFocus();
  win->txtHexDataByte[3]->selectAll();
  win->txtHexDataByte[3]->paste();
  EXPECT_EQ(win->txtHexDataByte[3]->text(), "AB");
  EXPECT_EQ(win->txtByte[3]->text(), "10101011");

  // Typing a byte back to its loaded value takes the edit colour away again.
  TypeInto(win->txtByte[0], "00000000");
  // The colour comes from comparing with the loaded value, not from whether the box was touched;
  // register 3 was loaded as zeros.
  EXPECT_EQ(TextColour(win->txtByte[0]), win->lNormDataColor);
  EXPECT_TRUE(notes.boxes.empty());
  EXPECT_EQ(NewReg(3), std::string(32, '0')) << "editing the boxes changes no map";
}

TEST_F(OfflineDebugTest, LoadRegStoresIntoBothMapsAndRefreshesTheWindowsShowingIt) {
  // Both windows exist before the load, so the new value can reach them only through a refresh
  // that the load sets off.
  frmSTControl st;
  frmRegMapVals viewer;
  Select(3);
  TypeHex("66666666");
  Click(win->cmdLoadReg);
  EXPECT_EQ(CurReg(3), kFTW100MHz);
  EXPECT_EQ(NewReg(3), kFTW100MHz);
  // 66666666 hex is 1717986918; divided by 2^32 and multiplied by 250 it gives 99.999999977, just
  // short of 100 because the tuning word is a whole number.
  EXPECT_EQ(st.txtOutFreqST->text(), "99.999999977");
  EXPECT_TRUE(viewer.Lines().join('\n').contains("01100110 01100110 01100110 01100110"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TextColour(win->txtByte[i]), win->lNormDataColor) << i;
  EXPECT_TRUE(notes.sounds.empty());

  // Read Reg offline shows RegMapCur with the asterisk.
  SetBoth(3, k12345678);
  Click(win->cmdReadReg);
  EXPECT_EQ(win->txtHexDataByte[3]->text(), "12");
  EXPECT_EQ(notes.sounds, std::vector<std::string>{"SystemAsterisk"});
}

TEST_F(DebugTest, LoadRegWritesTheChipAndAnEmptiedByteStillSendsTheWholeWidth) {
  Select(3);
  TypeHex("66666666");
  Click(win->cmdLoadReg);
  EXPECT_EQ(Chip().ActiveValue(3), kFTW100MHz) << "Auto I/O Update pulses after the load";
  EXPECT_EQ(CurReg(3), kFTW100MHz);
  EXPECT_EQ(NewReg(3), kFTW100MHz);

  // With Auto I/O Update off, the load stops in the chip's buffer and stays pending until the
  // update is sent by hand.
  Click(win->chkAutoUpdate);
  ASSERT_FALSE(win->chkAutoUpdate->isChecked());
  QTest::mouseClick(win->txtByte[2], Qt::LeftButton);
  win->txtByte[2]->selectAll();
  QTest::keyClick(win->txtByte[2], Qt::Key_Backspace);
  win->cmdLoadReg->click();  // a click that does not take the focus: the box is still empty
  // The empty byte 2 counts as 00000000. It covers bits 23 to 16, characters 8 to 15 of the
  // string, so byte 3 stays in front and the last 16 characters are unchanged.
  const std::string expected = "0110011000000000" + kFTW100MHz.substr(16);
  EXPECT_EQ(Chip().BufferedValue(3), expected);
  EXPECT_TRUE(Chip().IsPending(3));
  // The map follows the write itself, ahead of the I/O update that makes the value active.
  EXPECT_EQ(CurReg(3), expected);
  Click(win->cmdSendUpdate);
  EXPECT_EQ(Chip().ActiveValue(3), expected);
  EXPECT_TRUE(notes.sounds.empty());
}

TEST_F(DebugTest, AFailedLoadKeepsTheEditsAndChangesNoMap) {
  Select(3);
  TypeHex("66666666");
  // Taken after the typing and before the unplugging, so a difference could come only from the
  // failed load.
  const auto maps = Maps();
  Sim().SetPlugged(false);
  Click(win->cmdLoadReg);
  EXPECT_EQ(Maps(), maps);
  EXPECT_EQ(notes.sounds, std::vector<std::string>{"SystemHand"});
  EXPECT_EQ(TextColour(win->txtByte[0]), win->lNewDataColor) << "still not written";
  EXPECT_EQ(win->txtHexDataByte[0]->text(), "66");
}

TEST_F(DebugTest, ReadRegShowsTheChipInGreenAndLeavesBothMapsAlone) {
  // The value is put into the chip alone, so what Read Reg shows must come from the chip and not
  // from a map.
  Chip().SetActiveValue(3, k12345678);
  const auto maps = Maps();
  Select(3);
  Click(win->cmdReadReg);
  EXPECT_EQ(Maps(), maps);
  EXPECT_EQ(win->txtByte[0]->text(), "01111000");
  EXPECT_EQ(win->txtHexDataByte[3]->text(), "12");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TextColour(win->txtByte[i]), win->lReadDataColor) << i;
  // Register 3 has four bytes; box 4 is not part of it and must not take the read colour.
  EXPECT_EQ(TextColour(win->txtByte[4]), win->lNormDataColor);
  win->RefreshFormVals();  // what another window's refresh does
  // The maps never received this value, so a refresh that reloaded the boxes from them would lose
  // the 12.
  EXPECT_EQ(win->txtHexDataByte[3]->text(), "12") << "a value read stays until the user moves on";

  Sim().SetPlugged(false);
  Select(4);
  Click(win->cmdReadReg);
  EXPECT_EQ(notes.sounds, std::vector<std::string>{"SystemHand"});
  EXPECT_EQ(TextColour(win->txtByte[0]), win->lNormDataColor) << "nothing read is shown as read";
  EXPECT_EQ(Maps(), maps);
}

TEST_F(DebugTest, ResetWaitsForApplyWhenAutoApplyIsOffThenResetsChipAndMaps) {
  // The same 64 bits as the hex 0000000100000002 typed below, used to tell registers that keep
  // their value from those that are cleared.
  const std::string limits = "0000000000000000000000000000000100000000000000000000000000000010";
  Select(6);
  TypeHex("0000000100000002");
  Click(win->cmdLoadReg);
  Select(3);
  TypeHex("66666666");
  Click(win->cmdLoadReg);
  ASSERT_EQ(Chip().ActiveValue(3), kFTW100MHz);

  Click(win->chkPAAutoApply);
  // Setting up has already produced traffic, so both traces are emptied to make the check cover
  // just the click that follows.
  rig.backend->ClearTrace();
  Sim().ClearTrace();
  Click(win->chkPAIO[2]);
  EXPECT_TRUE(Trace().empty()) << "nothing reaches the board before Apply";
  // PAByte gives the state of the boxes, not of the port: box 2 stands for mask 0x04 and is set
  // while the chip is still out of reset.
  EXPECT_EQ(win->PAByte() & 0x04, 0x04);
  EXPECT_FALSE(Chip().InReset());
  EXPECT_EQ(CurReg(3), kFTW100MHz);

  Click(win->cmdApplyPA);
  EXPECT_TRUE(Chip().InReset());
  EXPECT_EQ(Chip().ActiveValue(3), std::string(32, '0'));
  EXPECT_EQ(CurReg(3), std::string(32, '0'));
  EXPECT_EQ(NewReg(3), std::string(32, '0'));
  EXPECT_EQ(CurReg(6), limits) << "the ramp registers survive a reset";
  EXPECT_EQ(NewReg(6), limits);
  // Register 3 is still selected, so its boxes must drop from 66 to 00 without the user picking it
  // again.
  EXPECT_EQ(win->txtHexDataByte[0]->text(), "00") << "the boxes follow the reset map";

  // The reset line is a level, not a pulse: it holds the chip until the box is cleared and applied
  // again.
  Click(win->chkPAIO[2]);
  Click(win->cmdApplyPA);
  EXPECT_FALSE(Chip().InReset());
}

TEST_F(DebugTest, PinBoxesWriteTheirPortsAndFollowTheBoard) {
  Click(win->chkPDIO[1]);  // "Power Down", applied at once
  EXPECT_EQ(Sim().PortValue(SimBoard::Port::D) & 0x02, 0x02);
  // The starting level is read first, so the check is that the click inverts the line, whichever
  // level it had.
  const int sclk = Sim().PortValue(SimBoard::Port::Ctl) & 1;
  Click(win->chkCTLIO[0]);
  EXPECT_EQ(Sim().PortValue(SimBoard::Port::Ctl) & 1, 1 - sclk);

  Sim().SetPortValue(SimBoard::Port::A, 0x32);  // CSB, P0, P1
  Sim().SetPortValue(SimBoard::Port::B, 0x81);
  win->RefreshFormVals();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(win->chkPAIO[i]->isChecked(), ((0x32 >> i) & 1) == 1) << i;
  EXPECT_EQ(win->PAByte(), 0x32);
  EXPECT_TRUE(win->chkPBIO[0]->isChecked());
  EXPECT_TRUE(win->chkPBIO[7]->isChecked());
  // The port changes without a refresh of the window, so the box can clear only through the Read
  // PB button.
  Sim().SetPortValue(SimBoard::Port::B, 0x00);
  Click(win->cmdReadPB);
  EXPECT_FALSE(win->chkPBIO[0]->isChecked());
  EXPECT_TRUE(win->chkPBIO[1]->isHidden()) << "the parallel bus lines are kept in step, not shown";

  // Flash blinks the LED and hands the USB_Status pin back to PA when it stops.
  EXPECT_FALSE(win->chkFlashUSBStatus->isChecked()) << "a board whose LED does not blink";
  Click(win->chkFlashUSBStatus);
  EXPECT_TRUE(Sim().LedBlink());
  EXPECT_FALSE(win->chkPAIO[0]->isEnabled());
  win->RefreshFormVals();
  EXPECT_TRUE(win->chkFlashUSBStatus->isChecked());
  Click(win->chkFlashUSBStatus);
  EXPECT_FALSE(Sim().LedBlink());
  EXPECT_TRUE(win->chkPAIO[0]->isEnabled());
  // The port is back at 0x32, whose bit 0 is clear, so blinking has left no trace on the pin it
  // borrowed.
  EXPECT_EQ(Sim().PortValue(SimBoard::Port::A), 0x32);
}

TEST_F(DebugTest, LsbFirstLampAndTheOtherWindowsRefreshedAfterAPort) {
  EXPECT_FALSE(win->imgLSBFirst->property("lit").toBool());
  // The lamp shows the order the chip's serial port uses: bit 23 of register 0 counts once an I/O update made the
  // chip take it.
  ASSERT_TRUE(bd->SerialLoad(0, std::string(8, '0') + "1" + std::string(23, '0')));
  win->RefreshFormVals();
  EXPECT_FALSE(win->imgLSBFirst->property("lit").toBool()) << "written, not taken yet";
  ASSERT_TRUE(bd->PulseIOUpdate());
  win->RefreshFormVals();
  EXPECT_TRUE(win->imgLSBFirst->property("lit").toBool());

  // Declared before the forms, so the log outlives the widgets whose callbacks hold a reference to
  // it.
  std::vector<std::string> refreshed;
  std::vector<std::unique_ptr<QWidget>> forms;
  const std::pair<const char*, Pane> panes[] = {{"frmControl", Pane::Control},
                                                {"frmSTControl", Pane::SingleTone},
                                                {"frmDRG", Pane::DRG},
                                                {"frmProfile", Pane::Profile}};
  for (const auto& [name, pane] : panes) {
    forms.push_back(std::make_unique<QWidget>());
    // Both callbacks write to the same log, so a window refreshed through both ways would appear
    // twice. The capture copies the name pointer out of the structured binding.
    RegisterForm(forms.back().get(), name, [&refreshed, name = name] { refreshed.push_back(name); });
    Routing().Enter(forms.back().get(), pane, {.refresh = [&refreshed, name = name] { refreshed.push_back(name); }});
  }
  Click(win->chkPDIO[1]);
  // The order is the reverse of entering: the window entered last is refreshed first, and each
  // appears once.
  EXPECT_EQ(refreshed, (std::vector<std::string>{"frmProfile", "frmDRG", "frmSTControl", "frmControl"}));
  refreshed.clear();
  Click(win->chkCTLIO[0]);
  EXPECT_TRUE(refreshed.empty()) << "the control lines concern no window";
}

}  // namespace
