#pragma once
// The DRG window open on the shared simulated-board rig in a chosen operating mode, with the point as the decimal
// separator, and the user's ways of typing into it.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "chip/NumberText.h"
#include "drg/frmDRG.h"
#include "tests/common/SimRigTest.h"

// Register 0 with the given bits set.
inline std::string Reg0With(std::initializer_list<int> bits) {
  std::string s(32, '0');
  for (int b : bits) s[31 - static_cast<size_t>(b)] = '1';
  return s;
}

// Replaces the box's text as a user does: focus, select all, type, Enter.
inline void TypeEnter(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

class DRGWindowTest : public SimRigTest {
 protected:
  // `mode`: the register 0 bits set before the window opens (11 ramp generator, 28 programmable modulus).
  explicit DRGWindowTest(std::initializer_list<int> mode) {
    sep = SetDecimalSepSource([] { return std::string("."); });
    bd->RegMapNew().SetRegValue(0, Reg0With(mode));
    win = std::make_unique<frmDRG>();
    win->show();
    QApplication::setActiveWindow(win.get());
  }
  ~DRGWindowTest() override {
    win.reset();
    SetDecimalSepSource(sep);
  }
  std::function<std::string()> sep;
  std::unique_ptr<frmDRG> win;
};
