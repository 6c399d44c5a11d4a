// The program's application object: an exception that leaves a window's handler is reported and the program goes on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "app/gui/GuardedApplication.h"
#include "base/Notifier.h"
#include "regmap/Decimal.h"

namespace {

TEST(EventGuard, AnExceptionLeavingAHandlerIsReportedAndTheProgramGoesOn) {
  RecordingNotifier box;
  ScopedNotifier scope(box);
  QPushButton button("Load");
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&clicks] {
    if (++clicks == 1) throw DecimalError(kErrOverflow, "Decimal", "Overflow");
  });
  QLineEdit field;
  QObject::connect(&field, &QLineEdit::returnPressed, [] { throw std::runtime_error("a typed value"); });
  button.show();
  field.show();

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(box.boxes.size(), 1u);
  EXPECT_NE(box.boxes[0].text.find("Decimal: Overflow"), std::string::npos) << box.boxes[0].text;
  EXPECT_EQ(box.boxes[0].icon, MsgIcon::Warning);
  QTest::keyClick(&field, Qt::Key_Return);
  ASSERT_EQ(box.boxes.size(), 2u);
  EXPECT_NE(box.boxes[1].text.find("a typed value"), std::string::npos) << box.boxes[1].text;

  // Still running: the next click is handled as usual.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(box.boxes.size(), 2u);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  GuardedApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
