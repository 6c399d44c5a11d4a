// The busy window, the shared progress bar and the About box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <stdexcept>

#include "shell/frmAbout.h"
#include "shell/frmBusy.h"
#include "shell/gui/StatusProgressBar.h"

namespace {

void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(BusyWindow, ShowsOneMessageAndClosesOnlyFromTheProgram) {
  ShowBusyWindow("Saving Setup");
  frmBusy* busy = BusyWindow();
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->windowTitle(), "Please Wait...");
  EXPECT_EQ(busy->Message(), "Saving Setup");
  EXPECT_FALSE(busy->close());  // no close box: the user cannot end it
  ShowBusyWindow("Loading Setup");
  EXPECT_EQ(BusyWindow(), busy);
  EXPECT_EQ(busy->Message(), "Loading Setup");
  CloseBusyWindow();
  Flush();
  EXPECT_EQ(BusyWindow(), nullptr);
  CloseBusyWindow();  // nothing shown: nothing happens

  // Every way out of a routine closes it, an exception included.
  try {
    ScopedBusyWindow scoped("Loading Setup");
    EXPECT_NE(BusyWindow(), nullptr);
    throw std::runtime_error("file ends early");
  } catch (const std::runtime_error&) {
  }
  Flush();
  EXPECT_EQ(BusyWindow(), nullptr);
}

TEST(ProgressBar, HelpersDriveTheSharedBar) {
  ProgressInit(0, 10, "ignored while no bar is installed");
  StatusProgressBar bar;
  EXPECT_EQ(bar.Max(), 80);
  SetSharedProgressBar(&bar);
  bar.SetBackground(Qt::yellow);
  ProgressInit(2, 16, "Saving Register Settings");
  EXPECT_EQ(bar.Min(), 2);
  EXPECT_EQ(bar.Max(), 16);
  EXPECT_EQ(bar.Value(), 2);
  EXPECT_EQ(bar.Text(), "Saving Register Settings");
  ProgressSetValue(9);
  EXPECT_EQ(bar.Value(), 9);
  ProgressSetValue(40);  // beyond the maximum: held at it
  EXPECT_EQ(bar.Value(), 16);
  ProgressReset();
  EXPECT_EQ(bar.Value(), 2);
  EXPECT_EQ(bar.Text(), "");
  EXPECT_EQ(bar.Background(), bar.palette().color(QPalette::Button));
  ProgressInit(0, -1, "Loading...");  // an empty file: a range of one value
  EXPECT_EQ(bar.Max(), 0);
  SetSharedProgressBar(nullptr);
}

TEST(About, CaptionAndVersion) {
  frmAbout about;
  EXPECT_EQ(about.windowTitle(), "About QD4107 Evaluation Software");
  EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version 1.0.0");
  EXPECT_EQ(VersionText(), "Version 1.0.0");
}

}  // namespace
