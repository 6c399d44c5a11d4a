// The shared pieces of the chip windows on real widgets: keystroke chains with Enter and focus-out commits, the
// value box with its tag, the spin control, and graying as colour only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/gui/ButtonKeys.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/SpinButton.h"

namespace {

void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Digits only, with "e" turned into "E" (stand-ins for the real filters, which have their own tests).
int DigitsAndE(int c) {
  if (c <= 32 || (c >= '0' && c <= '9')) return c;
  if (c == 'e' || c == 'E') return 'E';
  return 0;
}

TEST(EntryFilter, ChainsFiltersAndRules) {
  QLineEdit box;
  auto* f = EntryFilter::Attach(&box, {DigitsAndE});
  f->SetRule([](QLineEdit&, int c) { return c == '7' ? 0 : c; });
  Type(&box, "1x7e2 ");
  EXPECT_EQ(box.text(), "1E2 ");
  EXPECT_EQ(EntryFilter::Of(&box), f);
  EXPECT_EQ(f->Filter('a'), 0);
  EXPECT_EQ(f->Filter(8), 8);  // backspace passes
}

TEST(EntryFilter, EnterCommitsAndIsSwallowedFocusOutCommits) {
  QLineEdit box;
  auto* f = EntryFilter::Attach(&box);
  int commits = 0;
  QObject::connect(f, &EntryFilter::Committed, [&] { ++commits; });
  Key(&box, Qt::Key_Return);
  Key(&box, Qt::Key_Enter);
  EXPECT_EQ(commits, 2);
  QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&box, &tab);
  EXPECT_EQ(commits, 3);
  // A message box or another window taking the focus is no commit.
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(&box, &away);
  EXPECT_EQ(commits, 3);
}

TEST(EntryFilter, ACommitIsNeverReentered) {
  QLineEdit box;
  auto* f = EntryFilter::Attach(&box);
  int commits = 0;
  QObject::connect(f, &EntryFilter::Committed, [&] {
    ++commits;
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);  // the commit moves the focus on
    QApplication::sendEvent(&box, &out);
  });
  Key(&box, Qt::Key_Return);
  EXPECT_EQ(commits, 1);
}

TEST(EntryFilter, FocusSelectsAll) {
  QLineEdit box("123.456");
  EntryFilter::Attach(&box);
  box.setCursorPosition(2);
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(&box, &in);
  EXPECT_EQ(box.selectedText(), "123.456");
}

TEST(EntryFilter, SecondSeparatorOnlyOverTheFirst) {
  QLineEdit box("1.5");
  EXPECT_EQ(RefuseSecondSeparator(box, '.', '.'), 0);
  EXPECT_EQ(RefuseSecondSeparator(box, '5', '.'), '5');
  box.setSelection(1, 2);  // ".5"
  EXPECT_EQ(RefuseSecondSeparator(box, '.', '.'), '.');
  box.setText("15");
  EXPECT_EQ(RefuseSecondSeparator(box, '.', '.'), '.');
  EXPECT_EQ(SeparatorPos("12.5", '.'), 3);
  EXPECT_EQ(SeparatorPos("125", '.'), 0);
}

TEST(ValueBox, KeepsItsTagAndReportsDoubleClicks) {
  ValueBox box;
  EXPECT_EQ(box.Tag(), "");
  box.SetTag("1717986918");
  EXPECT_EQ(box.Tag(), "1717986918");
  int clicks = 0;
  QObject::connect(&box, &ValueBox::DoubleClicked, [&] { ++clicks; });
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(&box, &dbl);
  EXPECT_EQ(clicks, 1);
}

TEST(SpinButton, ArrowsGivePlusAndMinusOneAndRestAtZero) {
  SpinButton spin;
  std::vector<int> seen;
  QObject::connect(&spin, &SpinButton::Change, [&](int v) {
    seen.push_back(v);
    EXPECT_EQ(spin.Value(), v);
  });
  spin.findChild<QToolButton*>("up")->click();
  spin.findChild<QToolButton*>("down")->click();
  spin.Step(0);
  EXPECT_EQ(seen, (std::vector<int>{1, -1}));
  EXPECT_EQ(spin.Value(), 0);
}

TEST(Graying, IsColourOnly) {
  QWidget parent;
  auto* box = new QLineEdit(&parent);
  SetGrayed(box, true);
  EXPECT_TRUE(IsGrayed(box));
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(box->palette().color(QPalette::Base), parent.palette().color(QPalette::Button));
  EXPECT_NE(box->palette().color(QPalette::Text), parent.palette().color(QPalette::Text));
  SetGrayed(box, false);
  EXPECT_FALSE(IsGrayed(box));
  EXPECT_EQ(box->palette().color(QPalette::Base), parent.palette().color(QPalette::Base));
}

// A shown, active window with two boxes and a button, as a chip window holds them.
struct Form {
  QWidget top;
  QLineEdit* box = new QLineEdit(&top);
  QLineEdit* other = new QLineEdit(&top);
  QPushButton* button = new QPushButton("LOAD", &top);
  Form() {
    auto* lay = new QVBoxLayout(&top);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(other), static_cast<QWidget*>(button)})
      lay->addWidget(w);
    top.show();
    QApplication::setActiveWindow(&top);
    QApplication::processEvents();
  }
};

// Only a commit from Enter hands the focus on; leaving a box by mouse or Tab leaves the focus where the user put it.
TEST(EntryFilter, OnlyEnterHandsTheFocusOn) {
  Form f;
  auto* filter = EntryFilter::Attach(f.box);
  std::vector<CommitCause> causes;
  QObject::connect(filter, &EntryFilter::Committed, [&] {
    causes.push_back(*EntryFilter::RunningCommit());
    FocusAfterEnter(f.button);
  });
  EXPECT_FALSE(EntryFilter::RunningCommit());

  QTest::mouseClick(f.box, Qt::LeftButton);
  ASSERT_TRUE(f.box->hasFocus());
  QTest::keyClick(f.box, Qt::Key_Return);
  EXPECT_TRUE(f.button->hasFocus());

  QTest::mouseClick(f.box, Qt::LeftButton);
  QTest::mouseClick(f.other, Qt::LeftButton);
  EXPECT_TRUE(f.other->hasFocus());

  QTest::mouseClick(f.box, Qt::LeftButton);
  QTest::keyClick(f.box, Qt::Key_Tab);
  EXPECT_TRUE(f.other->hasFocus());

  f.box->setFocus();
  filter->Commit();
  EXPECT_TRUE(f.box->hasFocus());
  EXPECT_EQ(causes, (std::vector<CommitCause>{CommitCause::Enter, CommitCause::FocusOut, CommitCause::FocusOut,
                                              CommitCause::Program}));
}

// Keys typed right after Tab, before the program has caught up, all reach the box: the select-all that follows a
// mouse click must not swallow the first of them.
TEST(EntryFilter, KeysTypedAheadAfterTabAreKept) {
  Form f;
  EntryFilter::Attach(f.box);
  f.box->setText("0.000");
  f.button->setFocus();
  f.box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.box, '1');
  QApplication::processEvents();
  QTest::keyClicks(f.box, "00");
  EXPECT_EQ(f.box->text(), "100");
}

TEST(ButtonKeys, EnterPressesTheFocusedButtonOnly) {
  InstallEnterPressesButton();
  Form f;
  int clicks = 0;
  QObject::connect(f.button, &QPushButton::clicked, [&] { ++clicks; });
  f.box->setFocus();
  QTest::keyClick(f.button, Qt::Key_Return);  // a button without the focus is not pressed
  EXPECT_EQ(clicks, 0);
  f.button->setFocus();
  QTest::keyClick(f.button, Qt::Key_Return);
  QTest::keyClick(f.button, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicks, 2);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(f.button, &held);
  EXPECT_EQ(clicks, 2) << "holding Enter presses once";
  f.button->setEnabled(false);
  QTest::keyClick(f.button, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
}

// A typed "." or "," never vanishes silently: it types the separator the field takes, or the box says why not.
TEST(EntryFilter, DotAndCommaTypeTheSeparatorOrSayWhyNot) {
  InstallLocaleDecimalSep();
  struct Case {
    QLocale::Language language;
    bool whole;  // a field of whole numbers (spin step)
    const char* typed;
    const char* text;
    const char* refusal;  // tool tip shown, or ""
  } cases[] = {
      {QLocale::German, false, "1.5", "1,5", ""},
      {QLocale::German, false, "1,5", "1,5", ""},
      {QLocale::German, false, "1.5.", "1,5", "The value already has its decimal separator."},
      {QLocale::C, false, "1,5", "1.5", ""},
      {QLocale::C, false, "1.5,", "1.5", "The value already has its decimal separator."},
      {QLocale::C, true, "1.", "1", "This box takes whole numbers only."},
      {QLocale::German, true, "2,", "2", "This box takes whole numbers only."},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(QLocale(c.language, c.language == QLocale::German ? QLocale::Germany : QLocale::AnyCountry));
    Form f;
    auto* filter = EntryFilter::Attach(f.box, c.whole ? KeyChains::WholeNoSign() : KeyChains::RealNoSign());
    if (!c.whole) filter->SetRule(OneSeparatorRule);
    QToolTip::hideText();
    QTest::keyClicks(f.box, c.typed);
    EXPECT_EQ(f.box->text(), c.text) << c.typed;
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.refusal) << c.typed;
  }
  QToolTip::hideText();
  QLocale::setDefault(QLocale::c());
}

TEST(EntryFilter, ReadUnsignedSortsAnyText) {
  struct Case {
    const char* text;
    UnsignedText kind;
    double value;
  } cases[] = {{"12.5", UnsignedText::Number, 12.5}, {"-90", UnsignedText::Negative, -90},
               {"-0", UnsignedText::Number, 0},      {"1e2", UnsignedText::Number, 100},
               {"abc", UnsignedText::NotANumber, 7}, {"", UnsignedText::NotANumber, 7},
               {" 3 ", UnsignedText::Number, 3},     {"1.2.3", UnsignedText::NotANumber, 7}};
  for (const Case& c : cases) {
    double v = 7;
    EXPECT_EQ(ReadUnsigned(c.text, v), c.kind) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

}  // namespace
