// The word editors on real widgets: every view follows the one edited, the commit rules and messages, the spin
// limits, and what OK and Cancel hand back to the caller's box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "base/Notifier.h"
#include "chip/NumberText.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/SpinButton.h"

namespace {

// Enters text as a user would: the selection makes the first key replace the old content, the keys
// go through the box's event filters, and Enter commits. Characters the filters refuse never
// arrive, and an empty text leaves the old content in place.
void Commit(QLineEdit* box, const QString& text) {
  box->selectAll();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
}

struct Views {
  QString freq, dec, hex;
  std::vector<QString> bytes;  // boxes 5 down to 0
};

// The bytes are stored from box 5 downwards, so txtTW[k] lands in bytes[5 - k]; box 2, for
// example, is bytes[3].
Views Of(const frmEditOutFreq& d) {
  Views v{d.txtOutputFreqVal->text(), d.txtTWDec->text(), d.txtTWHex->text(), {}};
  for (int k = 5; k >= 0; --k) v.bytes.push_back(d.txtTW[k]->text());
  return v;
}

// Records message boxes instead of showing them and fixes the decimal separator to a point, so the
// expected texts hold under any locale. The previous separator source is put back at the end
// because it is shared by the whole program. The notes member must stay declared before scope,
// which is built on it.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : scope(notes) {
    sep = SetDecimalSepSource([] { return std::string("."); });
  }
  ~EditorTest() override { SetDecimalSepSource(sep); }
  RecordingNotifier notes;
  ScopedNotifier scope;
  std::function<std::string()> sep;
  // Plays the caller's box: its tag holds the tuning or phase word, its text the value shown.
  ValueBox target;
};

TEST_F(EditorTest, EveryViewFollowsTheOneEdited) {
  target.SetTag("0");
  target.setText("0.000000000");
  frmEditOutFreq d(target, "Edit output frequency", 250, 32);
  // Words fill the boxes from 5 downwards, so a 32-bit word uses boxes 5 to 2 and leaves 1 and 0
  // empty.
  const std::vector<QString> pattern{"01100110", "01100110", "01100110", "01100110", "", ""};

  Commit(d.txtOutputFreqVal, "100");
  Views v = Of(d);
  // 100 * 2^32 / 250 is 1717986918.4, which rounds to 1717986918. The box then shows the frequency
  // of that word, not the 100 that was typed.
  EXPECT_EQ(v.freq, "99.999999977");
  EXPECT_EQ(v.dec, "1717986918");
  EXPECT_EQ(v.hex, "66666666");
  EXPECT_EQ(v.bytes, pattern);

  Commit(d.txtTWHex, "ffffffff");
  v = Of(d);
  EXPECT_EQ(v.freq, "249.999999942");
  EXPECT_EQ(v.dec, "4294967295");

  Commit(d.txtTWDec, "1717986918");
  EXPECT_EQ(Of(d).hex, "66666666");

  // Box 2 holds the lowest byte here. It goes from 102 to 1, so the word drops by 101 to
  // 1717986817.
  Commit(d.txtTW[2], "1");  // padded to 00000001
  v = Of(d);
  EXPECT_EQ(v.bytes[3], "00000001");
  EXPECT_EQ(v.dec, "1717986817");
  EXPECT_EQ(v.hex, "66666601");

  Commit(d.txtOutputFreqVal, "300");  // at or above the clock: the largest word, no message
  EXPECT_EQ(Of(d).dec, "4294967295");
  EXPECT_TRUE(notes.boxes.empty());
}

TEST_F(EditorTest, OutOfRangeWordsBecomeZero) {
  target.SetTag("5");
  target.setText("x");
  frmEditOutFreq d(target, "Edit output frequency", 250, 32);
  // This is 2^32, one above the largest 32-bit word. A word out of range falls to 0, whereas a
  // frequency that is too high is clipped to the largest word.
  Commit(d.txtTWDec, "4294967296");
  EXPECT_EQ(d.txtTWDec->text(), "0000000000");
  EXPECT_EQ(d.txtTWHex->text(), "00000000");
  EXPECT_TRUE(notes.boxes.empty());
  EXPECT_EQ(d.txtTWHex->maxLength(), 8);  // larger hex words cannot be typed for 32 bits

  // A blank gets through the hex keys; it counts as a wrong entry.
  frmEditOutFreq wide(target, "Edit output frequency", 250, 16);
  Commit(wide.txtTWHex, "1 0");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].text, "The hex value of the Tunning Word should not exceed FFFFFFFFFFFF");
  EXPECT_EQ(wide.txtTWHex->text(), "0000");
}

// The spin must not wrap: a step down from 0 and a step up from 4294967295 both leave the word
// alone, while steps inside the range also update the frequency.
TEST_F(EditorTest, TheSpinStopsAtBothEnds) {
  target.SetTag("0");
  target.setText("0");
  frmEditOutFreq d(target, "Edit output frequency", 250, 32);
  d.vscDecTWVal->Step(-1);
  EXPECT_EQ(d.txtTWDec->text(), "0000000000");
  d.vscDecTWVal->Step(+1);
  EXPECT_EQ(d.txtTWDec->text(), "0000000001");
  Commit(d.txtTWDec, "4294967295");
  d.vscDecTWVal->Step(+1);
  EXPECT_EQ(d.txtTWDec->text(), "4294967295");
  d.vscDecTWVal->Step(-1);
  EXPECT_EQ(d.txtTWDec->text(), "4294967294");
  EXPECT_EQ(d.txtOutputFreqVal->text(), "249.999999884");
}

TEST_F(EditorTest, OkHandsBackTagAndTextCancelNothing) {
  target.SetTag("");
  target.setText("");
  {
    frmEditOutFreq d(target, "Edit output frequency", 250, 32);
    EXPECT_EQ(d.txtOutputFreqVal->text(), "0.00000000000");  // an empty box starts without the clock's mask
    Commit(d.txtOutputFreqVal, "100");
    d.CancelButton->click();
    // ApplyResult is called after Cancel as well, to show that it leaves the caller's text alone
    // unless OK was pressed.
    d.ApplyResult();
    EXPECT_FALSE(d.Result);
  }
  EXPECT_EQ(target.Tag(), "0");  // an empty tag becomes "0"
  EXPECT_EQ(target.text(), "");
  {
    frmEditOutFreq d(target, "Edit output frequency", 250, 32);
    Commit(d.txtOutputFreqVal, "100");
    d.OKButton->click();
    d.ApplyResult();
    EXPECT_TRUE(d.Result);
  }
  EXPECT_EQ(target.Tag(), "1717986918");
  EXPECT_EQ(target.text(), "99.999999977");
  // Through the modal call, closing the window counts as Cancel.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  // The call blocks until the dialog ends; the zero timer set just before fires inside the
  // dialog's own event loop and closes it.
  EXPECT_FALSE(frmEditOutFreq::ShowEditDialog(target, "Edit output frequency", 250, 32));
  EXPECT_EQ(target.Tag(), "1717986918");
}

TEST_F(EditorTest, LayoutFollowsTheWidth) {
  target.SetTag("0");
  // The decimal box is as wide as the largest word: 255 takes 3 digits, 65535 takes 5, 2^32 - 1
  // takes 10 and 2^48 - 1 takes 15. Hex needs one digit for four bits, and each byte box holds
  // eight.
  struct Case {
    int n;
    int bytes;
    int hexLen;
    const char* dec;
  } cases[] = {{8, 1, 2, "000"}, {16, 2, 4, "00000"}, {32, 4, 8, "0000000000"}, {48, 6, 12, "000000000000000"}};
  for (const auto& c : cases) {
    frmEditOutFreq d(target, "Edit", 250, c.n);
    int shown = 0;
    // isHidden is used because the dialog is never shown here; isVisible would be false for every
    // box.
    for (auto* b : d.txtTW) shown += b->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, c.bytes) << c.n;
    EXPECT_EQ(d.txtTWHex->maxLength(), c.hexLen) << c.n;
    EXPECT_EQ(d.txtTWDec->text(), c.dec) << c.n;
    // Box 5 holds the highest byte and stays at each of these widths; narrower words lose the
    // boxes with the lower numbers.
    EXPECT_FALSE(d.txtTW[5]->isHidden());
  }
}

TEST_F(EditorTest, TheOkHighlightShowsWhileOkHasNoFocus) {
  target.SetTag("0");
  frmEditOutFreq d(target, "Edit output frequency", 250, 32);
  d.show();
  // Focus only takes effect in an active window, and the events must be processed before the
  // highlight can follow it.
  QApplication::setActiveWindow(&d);
  QApplication::processEvents();
  d.OKButton->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(d.OKButton->hasFocus());
  EXPECT_TRUE(d.shpOKHilight->isHidden());
  d.CancelButton->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(d.shpOKHilight->isHidden());
  EXPECT_TRUE(d.shpOKHilight->geometry().contains(d.OKButton->geometry()));
}

// The phase word has 14 bits, so 16384 steps make a full turn and 8192 is 180 degrees. Box 1 shows
// the upper six bits, box 0 the lower eight.
TEST_F(EditorTest, PhaseEditorViewsRulesAndMessages) {
  target.SetTag("8192");
  target.setText("180.000");
  frmEditPhaseOffset1 d(target);
  EXPECT_EQ(d.windowTitle(), "Edit Phase Offset");
  EXPECT_EQ(d.txtSearchPhaseOff->text(), "180.000");
  EXPECT_EQ(d.txtDecVal->text(), "08192");
  EXPECT_EQ(d.txtHexVal->text(), "2000");
  EXPECT_EQ(d.txtBinVal[1]->text(), "100000");
  EXPECT_EQ(d.txtBinVal[0]->text(), "00000000");

  // One above the largest word. Unlike the frequency editor's decimal box, this one gives a
  // message as well as falling back to 0.
  Commit(d.txtDecVal, "16384");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].text, "The decimal value of the Phase Offset should not exceed 16383");
  EXPECT_EQ(d.txtDecVal->text(), "00000");
  EXPECT_EQ(d.txtSearchPhaseOff->text(), "0.000");

  Commit(d.txtHexVal, "4000");
  ASSERT_EQ(notes.boxes.size(), 2u);
  EXPECT_EQ(notes.boxes[1].text, "The hex value of the Phase Offset should not exceed 3FFF");
  EXPECT_EQ(d.txtHexVal->text(), "0000");

  // Too large an angle is clipped to the last step, 16383 * 360 / 16384 = 359.978, and adds no
  // message.
  Commit(d.txtSearchPhaseOff, "400");
  EXPECT_EQ(d.txtSearchPhaseOff->text(), "359.978");
  EXPECT_EQ(d.txtDecVal->text(), "16383");
  EXPECT_EQ(notes.boxes.size(), 2u);

  // The lower byte is still 255 from the clipped angle, so the word becomes 256 + 255 = 511. The
  // next spin step then has to carry into the upper box.
  Commit(d.txtBinVal[1], "1");
  EXPECT_EQ(d.txtBinVal[1]->text(), "000001");
  EXPECT_EQ(d.txtDecVal->text(), "00511");

  d.vscPhaseOffset->Step(+1);
  EXPECT_EQ(d.txtDecVal->text(), "00512");
  Commit(d.txtDecVal, "16383");
  d.vscPhaseOffset->Step(+1);
  EXPECT_EQ(d.txtDecVal->text(), "16383");
}

TEST_F(EditorTest, PhaseEditorOkAndCancel) {
  target.SetTag("");
  target.setText("");
  {
    frmEditPhaseOffset1 d(target);
    Commit(d.txtDecVal, "8192");
    d.CancelButton->click();
    d.ApplyResult();
  }
  EXPECT_EQ(target.Tag(), "");  // untouched, even when empty
  {
    frmEditPhaseOffset1 d(target);
    Commit(d.txtDecVal, "8192");
    d.OKButton->click();
    d.ApplyResult();
  }
  // The tag is handed back with the decimal box's padding to five digits.
  EXPECT_EQ(target.Tag(), "08192");
  EXPECT_EQ(target.text(), "180.000");
}

// Text that arrived without keystrokes (a paste, the program) meets the editors' rules: a negative value in a value
// box is clipped to 0 with a message naming that bound (values above the range are clipped without one); and OK hands
// the caller the value of the word it takes, whatever the value box was left holding.
TEST_F(EditorTest, NegativeValuesClipAndOkShowsTheWordsValue) {
  target.SetTag("1717986918");
  target.setText("99.999999977");
  {
    frmEditOutFreq d(target, "Edit output frequency", 250, 32);
    d.txtOutputFreqVal->setText("-5");
    // setText sends no key events, so the commit has to be started by hand through the filter.
    EntryFilter::Of(d.txtOutputFreqVal)->Commit();
    EXPECT_EQ(d.txtOutputFreqVal->text(), "0.000000000");
    EXPECT_EQ(d.txtTWDec->text(), "0000000000");
    Commit(d.txtTWDec, "1717986918");
    // The word set just before must survive this text, because OK derives the frequency it hands
    // back from the word.
    d.txtOutputFreqVal->setText("abc");  // no number: left as it is, and nothing follows it
    EntryFilter::Of(d.txtOutputFreqVal)->Commit();
    EXPECT_EQ(d.txtTWDec->text(), "1717986918");
    d.OKButton->click();
    d.ApplyResult();
  }
  EXPECT_EQ(target.Tag(), "1717986918");
  EXPECT_EQ(target.text(), "99.999999977");

  target.SetTag("8192");
  target.setText("180.000");
  frmEditPhaseOffset1 p(target);
  p.txtSearchPhaseOff->setText("-90");
  EntryFilter::Of(p.txtSearchPhaseOff)->Commit();
  EXPECT_EQ(p.txtSearchPhaseOff->text(), "0.000");
  EXPECT_EQ(p.txtDecVal->text(), "00000");
  ASSERT_EQ(notes.boxes.size(), 2u) << "one message for each negative";
  EXPECT_NE(notes.boxes[0].text.find("below 0 MHz"), std::string::npos) << notes.boxes[0].text;
  EXPECT_NE(notes.boxes[1].text.find(" 0.000 Deg to "), std::string::npos) << notes.boxes[1].text;
  Commit(p.txtDecVal, "4096");
  // This text is not even committed before OK, yet the caller gets 4096 * 360 / 16384 = 90 degrees
  // from the word.
  p.txtSearchPhaseOff->setText("x");
  p.OKButton->click();
  p.ApplyResult();
  EXPECT_EQ(target.Tag(), "04096");
  EXPECT_EQ(target.text(), "90.000");
}

}  // namespace
