// The LOAD/READ panel shared by the chip windows, on a small window of its own over a simulated board: what LOAD
// and READ send, the I/O update rule, the offline copies with their sound, the blinking frame and the compare rule.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "base/gui/Colours.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/ChipPanel.h"

namespace {

// Stands in for a chip window: it hands its register list to ChipPanel, builds the LOAD and READ
// buttons and counts the callbacks the panel makes, so a test can tell how often each was called.
class TestPanel : public ChipPanel {
 public:
  explicit TestPanel(std::vector<int> regs) {
    RegList = std::move(regs);
    MakeLoadReadButtons();
  }
  // The flag is sampled while the guard is alive, so a test can check that Refreshing is up during
  // a refresh and down again afterwards.
  void RefreshFormVals() override {
    RefreshGuard g(*this);
    refreshedWhileRefreshing = Refreshing;
    ++refreshes;
  }
  void UpdateOtherForms() override { ++otherForms; }
  int refreshes = 0;
  int otherForms = 0;
  bool refreshedWhileRefreshing = false;
  std::vector<int> onlyBit2Of;  // registers compared by bit 2 only

 protected:
  // Registers listed in onlyBit2Of count as changed only when bit 2 differs; the others fall
  // through to the panel's own rule.
  bool RegisterDiffers(int a, const std::string& n, const std::string& c) const override {
    for (int r : onlyBit2Of)
      if (r == a) return BitsDiffer(n, c, {2});
    return ChipPanel::RegisterDiffers(a, n, c);
  }
};

class ChipPanelTest : public SimRigTest {
 protected:
  // Changes registers 3 and 4 in the new map only, which makes them pending. Register 5 stays as
  // it was, so a test can see that LOAD sends the whole list and not just the edits.
  void Edit() {
    bd->RegMapNew().SetRegValue(3, "01100110011001100110011001100110");
    bd->RegMapNew().SetRegValue(4, "0010000000000000");
  }
  // As a member of the derived fixture, the panel is built after the simulated board and destroyed
  // before it.
  TestPanel panel{{3, 4, 5}};
};

TEST_F(ChipPanelTest, LoadSendsTheRegistersInOrderThenOneIOUpdate) {
  Edit();
  // The count is taken first and compared as a difference, so pulses from the set-up don't matter.
  const int updates = Chip().IOUpdateCount();
  panel.cmdLoad->click();
  EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
  EXPECT_EQ(Chip().ActiveValue(3), "01100110011001100110011001100110");
  EXPECT_EQ(CurReg(4), "0010000000000000");
  EXPECT_EQ(panel.otherForms, 1);
  EXPECT_TRUE(notes.sounds.empty());
  EXPECT_FALSE(panel.HasPendingEdits());
}

TEST_F(ChipPanelTest, ManualIOUpdateModeLoadsWithoutThePulse) {
  bd->SetAutoIOUpdate(false);
  Edit();
  const int updates = Chip().IOUpdateCount();
  panel.LoadClick();
  EXPECT_EQ(Chip().IOUpdateCount(), updates);
  // Without the pulse the new value waits in the chip's buffer and is not yet active.
  EXPECT_TRUE(Chip().IsPending(3));
  EXPECT_EQ(Chip().BufferedValue(3), "01100110011001100110011001100110");
}

TEST_F(ChipPanelTest, ReadTakesTheChipValuesIntoBothMapsAndRefreshes) {
  // The chip gets a value neither map holds, and Edit then puts a third one in the new map, so a
  // match afterwards can only come from the chip.
  Chip().SetActiveValue(3, "00000000000000000000000000000111");
  Edit();
  panel.cmdRead->click();
  EXPECT_EQ(NewReg(3), "00000000000000000000000000000111");
  EXPECT_EQ(CurReg(3), NewReg(3));
  EXPECT_EQ(panel.refreshes, 1);
  EXPECT_TRUE(panel.refreshedWhileRefreshing);
  EXPECT_FALSE(panel.Refreshing);
}

TEST_F(ChipPanelTest, OfflineLoadCopiesToCurrentAndPlaysTheSound) {
  G().gUSBConnected = false;
  Edit();
  panel.LoadClick();
  EXPECT_EQ(CurReg(3), NewReg(3));
  EXPECT_EQ(CurReg(4), NewReg(4));
  EXPECT_TRUE(SerialWriteAddresses().empty());
  EXPECT_EQ(notes.sounds, (std::vector<std::string>{kSoundQuestion}));
  EXPECT_FALSE(panel.HasPendingEdits());
}

TEST_F(ChipPanelTest, OfflineReadDiscardsTheEdits) {
  G().gUSBConnected = false;
  // Taken before the edit, because offline READ has no chip to ask and must bring this value back.
  const std::string before = NewReg(3);
  Edit();
  panel.ReadClick();
  EXPECT_EQ(NewReg(3), before);
  EXPECT_EQ(notes.sounds, (std::vector<std::string>{kSoundQuestion}));
  EXPECT_EQ(panel.refreshes, 1);
}

TEST_F(ChipPanelTest, AFailedTransferLeavesTheEditPending) {
  Edit();
  // Pipe 3 carries the serial register writes. When one fails, the current map must not take the
  // new value, or the edit would look loaded.
  backend->Faults().FailNextOnPipe(3);
  panel.LoadClick();
  EXPECT_NE(CurReg(3), NewReg(3));
  EXPECT_TRUE(panel.HasPendingEdits());
  EXPECT_TRUE(notes.boxes.empty());
}

TEST_F(ChipPanelTest, TheFrameBlinksWhilePendingAndHidesOtherwise) {
  EXPECT_EQ(panel.tmrLoadFlash->interval(), 300);
  EXPECT_TRUE(panel.tmrLoadFlash->isActive());
  // The tick is called directly, so the test doesn't wait out the 300 ms interval.
  panel.tmrLoadFlash_Timer();
  EXPECT_TRUE(panel.lblLoadFlash->isHidden());
  Edit();
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    panel.tmrLoadFlash_Timer();
    shown.push_back(!panel.lblLoadFlash->isHidden());
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
  // A fifth tick shows the frame again, so the tick after LOAD has something to hide.
  panel.tmrLoadFlash_Timer();
  panel.LoadClick();
  panel.tmrLoadFlash_Timer();
  EXPECT_TRUE(panel.lblLoadFlash->isHidden());
  // The frame lies behind LOAD, a little larger.
  EXPECT_TRUE(panel.lblLoadFlash->geometry().contains(panel.cmdLoad->geometry()));
  // A rectangle also contains its equal, so this check is what proves the frame is larger.
  EXPECT_NE(panel.lblLoadFlash->geometry(), panel.cmdLoad->geometry());
  const QColor frame = panel.lblLoadFlash->palette().color(QPalette::Window);
  EXPECT_NEAR(frame.hslHue(), QColor(255, 128, 0).hslHue(), 2)
      << "orange, in the shade that stands out from the window";
  EXPECT_GE(ContrastRatio(frame, panel.palette().color(QPalette::Window)), kMinMarkContrast);
}

TEST_F(ChipPanelTest, TheCompareRuleDecidesWhatCountsAsAnEdit) {
  panel.onlyBit2Of = {3};
  std::string v = NewReg(3);
  // Register strings run from the highest bit to bit 0, so the last character is bit 0 and the
  // third from the end is bit 2. Flipping works whatever the start value is.
  v[v.size() - 1] = v[v.size() - 1] == '0' ? '1' : '0';  // bit 0: not compared
  bd->RegMapNew().SetRegValue(3, v);
  EXPECT_FALSE(panel.HasPendingEdits());
  v[v.size() - 3] = v[v.size() - 3] == '0' ? '1' : '0';  // bit 2
  bd->RegMapNew().SetRegValue(3, v);
  EXPECT_TRUE(panel.HasPendingEdits());
}

}  // namespace
