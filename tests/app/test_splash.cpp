// The start-up window and its log.
#include <QKeyEvent>
#include <QTest>

#include "StartupFixture.h"

namespace {

using Splash = StartupFixture;

TEST_F(Splash, LogHoldsHeaderAndEveryStatusLineButTheFirst) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  const QStringList log = LogText().split("\r\n");
  ASSERT_GE(log.size(), 12);
  EXPECT_EQ(log[0], "QD4107 Evaluation Software Startup Log File");
  EXPECT_TRUE(log[1].startsWith("Created: ")) << log[1].toStdString();
  EXPECT_EQ(log[2], "");
  EXPECT_EQ(log[3], "System Information");
  EXPECT_EQ(log[4], "LCID: de_DE");
  EXPECT_EQ(log[5], "Language: German");
  EXPECT_EQ(log[6], "Country: Germany");
  EXPECT_EQ(log[7], "Decimal Seperator: {,}");
  EXPECT_TRUE(log[8].startsWith("Windows Version: ") && log[8].size() > 20) << log[8].toStdString();
  EXPECT_EQ(log[9], "");
  EXPECT_EQ(log[10], "Begin Application Startup Log");

  QStringList status = QString::fromStdString(::Splash()->StatusText()).split("\n");
  ASSERT_EQ(status.front(), "Initializing USB I/0 Interface...");
  status.removeFirst();
  QStringList logged = log.mid(11);
  ASSERT_EQ(logged.back(), "");  // the last line ends with CR LF too
  logged.removeLast();
  EXPECT_EQ(logged, status);
  EXPECT_FALSE(LogText().contains("Initializing USB I/0 Interface..."));
  EXPECT_EQ(logged.back(), "Software is ready!");
}

TEST_F(Splash, SecondStartOverwritesTheLog) {
  Boards(0);
  ASSERT_EQ(Start(), StartupResult::Running);
  ExitApplication();
  Flush();
  const QString first = LogText();
  ASSERT_TRUE(first.contains("Evaluation Board Not Found"));
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_FALSE(LogText().contains("Evaluation Board Not Found"));
  EXPECT_EQ(LogText().count("Begin Application Startup Log"), 1);
}

TEST_F(Splash, KeyOrClickClosesAtOnce) {
  for (int how = 0; how < 2; ++how) {
    Boards(1);
    ASSERT_EQ(Start(), StartupResult::Running);
    frmSplash* splash = ::Splash();
    ASSERT_NE(splash, nullptr);
    if (how == 0)
      QTest::keyClick(splash, Qt::Key_Space);
    else
      QTest::mouseClick(splash->findChild<QWidget*>("lblVersion"), Qt::LeftButton);
    Flush();
    EXPECT_EQ(::Splash(), nullptr) << how;
    EXPECT_FALSE(IsFormLoaded("frmSplash")) << how;
    ExitApplication();
    Flush();
  }
}

TEST_F(Splash, ClosesItselfOnlyWhenNoLongerActive) {
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  frmSplash* splash = ::Splash();
  ASSERT_TRUE(splash->AutoUnloadEnabled());
  QApplication::setActiveWindow(splash);
  splash->tmrAutoUnload_Timer();
  Flush();
  ASSERT_EQ(::Splash(), splash);  // still the active window: stays
  QApplication::setActiveWindow(FindForm("mdiMain"));
  splash->tmrAutoUnload_Timer();
  Flush();
  EXPECT_EQ(::Splash(), nullptr);
}

}  // namespace
