// The Debug window's controls and their layout.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/frmDebug.h"
#include "shell/gui/FixedPitchFont.h"
#include "shell/gui/Graphics.h"

namespace {

template <typename W>
W* Named(W* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

QString Indexed(const char* base, int i) { return QString("%1_%2").arg(base).arg(i); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = Named(new QPushButton(caption, parent), name);
  b->setAutoDefault(false);
  b->setMinimumWidth(76);
  return b;
}

QCheckBox* Check(QWidget* parent, const QString& name, const char* caption, bool checked = false) {
  auto* c = Named(new QCheckBox(caption, parent), name);
  c->setChecked(checked);
  return c;
}

QGroupBox* DebugGroup(QWidget* parent, const char* name, const char* title) {
  auto* g = Named(new QGroupBox(title, parent), name);
  return g;
}

// "Auto Apply" and "Apply" of one port, side by side.
QHBoxLayout* ApplyRow(QCheckBox* autoApply, QPushButton* apply) {
  auto* row = new QHBoxLayout;
  row->addWidget(autoApply);
  row->addStretch();
  row->addWidget(apply);
  return row;
}

}  // namespace

void frmDebug::BuildRegisterGroup(QVBoxLayout* outer) {
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Register:", this));
  cmbRegAddr = Named(new QComboBox(this), "cmbRegAddr");
  cmbRegAddr->setMinimumWidth(160);
  cmbRegAddr->setToolTip("Register to write or read");
  top->addWidget(cmbRegAddr);
  top->addSpacing(12);
  cmdLoadReg = Button(this, "cmdLoadReg", "Load Reg");
  cmdReadReg = Button(this, "cmdReadReg", "Read Reg");
  chkAutoUpdate = Check(this, "chkAutoUpdate", "Auto I/O Update", true);
  cmdSendUpdate = Button(this, "cmdSendUpdate", "I/O Update");
  cmdSendUpdate->setToolTip("Performs a manual Reg Update.");
  top->addWidget(cmdLoadReg);
  top->addWidget(cmdReadReg);
  top->addSpacing(12);
  top->addWidget(chkAutoUpdate);
  top->addStretch();
  top->addWidget(cmdSendUpdate);
  outer->addLayout(top);

  auto* bytes = DebugGroup(this, "sfRegData", "Register Data");
  auto* grid = new QGridLayout(bytes);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const QFont fixed = FixedPitchFont();
  const int charW = QFontMetrics(fixed).horizontalAdvance('0');
  for (int i = 0; i < 8; ++i) {
    const int col = 7 - i;  // byte 0 stands rightmost
    lblBitRange[i] = Named(new QLabel(QString("<%1:%2>").arg(8 * i + 7).arg(8 * i), bytes), Indexed("lblBitRange", i));
    lblBitRange[i]->setAlignment(Qt::AlignCenter);
    txtByte[i] = Named(new QLineEdit("00000000", bytes), Indexed("txtByte", i));
    txtByte[i]->setFont(fixed);
    txtByte[i]->setMaxLength(8);
    txtByte[i]->setAlignment(Qt::AlignCenter);
    txtByte[i]->setFixedWidth(charW * 8 + 16);
    lblHex[i] = Named(new QLabel("Hex", bytes), Indexed("lblHex", i));
    txtHexDataByte[i] = Named(new QLineEdit("00", bytes), Indexed("txtHexDataByte", i));
    txtHexDataByte[i]->setFont(fixed);
    txtHexDataByte[i]->setMaxLength(2);
    txtHexDataByte[i]->setAlignment(Qt::AlignCenter);
    txtHexDataByte[i]->setFixedWidth(charW * 2 + 16);
    auto* hexRow = new QHBoxLayout;
    hexRow->addStretch();
    hexRow->addWidget(lblHex[i]);
    hexRow->addWidget(txtHexDataByte[i]);
    hexRow->addStretch();
    grid->addWidget(lblBitRange[i], 0, col);
    grid->addWidget(txtByte[i], 1, col, Qt::AlignCenter);
    grid->addLayout(hexRow, 2, col);
  }
  outer->addWidget(bytes);
}

QGroupBox* frmDebug::BuildPAGroup() {
  static const char* const kCaptions[8] = {"USB_Status", "CSB", "Reset", "I/O Update", "P0", "P1", "P2", "RWB"};
  auto* g = DebugGroup(this, "sfPA", "DUT Signals (PA)");
  auto* lay = new QVBoxLayout(g);
  auto* pins = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    chkPAIO[i] = Check(g, Indexed("chkPAIO", i), kCaptions[i]);
    pins->addWidget(chkPAIO[i], i % 4, i / 4);
  }
  lay->addLayout(pins);
  chkFlashUSBStatus = Check(g, "chkFlashUSBStatus", "Flash");
  chkFlashUSBStatus->setToolTip("Flash the board's USB status LED");
  lay->addWidget(chkFlashUSBStatus);
  chkPAAutoApply = Check(g, "chkPAAutoApply", "Auto Apply", true);
  cmdApplyPA = Button(g, "cmdApplyPA", "Apply");
  lay->addLayout(ApplyRow(chkPAAutoApply, cmdApplyPA));
  return g;
}

QGroupBox* frmDebug::BuildPDGroup() {
  auto* g = DebugGroup(this, "sfPD", "DUT Signals (PD)");
  auto* lay = new QVBoxLayout(g);
  // Bit 0 selects the chip's serial or parallel port; the window keeps it in step but never offers it.
  chkPDIO[0] = Check(g, Indexed("chkPDIO", 0), "Par/Ser");
  optSerial = Named(new QRadioButton("Serial", g), "optSerial");
  optParallel = Named(new QRadioButton("Parallel", g), "optParallel");
  for (QWidget* w :
       {static_cast<QWidget*>(chkPDIO[0]), static_cast<QWidget*>(optSerial), static_cast<QWidget*>(optParallel)})
    w->hide();
  chkPDIO[1] = Check(g, Indexed("chkPDIO", 1), "Power Down");
  lay->addWidget(chkPDIO[1]);
  chkPDAutoApply = Check(g, "chkPDAutoApply", "Auto Apply", true);
  cmdApplyPD = Button(g, "cmdApplyPD", "Apply");
  lay->addLayout(ApplyRow(chkPDAutoApply, cmdApplyPD));
  return g;
}

QGroupBox* frmDebug::BuildCTLGroup() {
  auto* g = DebugGroup(this, "sfCTL", "DUT Signals (CTL)");
  auto* lay = new QVBoxLayout(g);
  chkCTLIO[0] = Check(g, Indexed("chkCTLIO", 0), "SCLK");
  lay->addWidget(chkCTLIO[0]);
  chkCTLAutoApply = Check(g, "chkCTLAutoApply", "Auto Apply", true);
  cmdApplyCTL = Button(g, "cmdApplyCTL", "Apply");
  lay->addLayout(ApplyRow(chkCTLAutoApply, cmdApplyCTL));
  return g;
}

QGroupBox* frmDebug::BuildPBGroup() {
  auto* g = DebugGroup(this, "sfPB", "DUT Signals (PB)");
  auto* lay = new QHBoxLayout(g);
  chkPBIO[0] = Check(g, Indexed("chkPBIO", 0), "SDIO_AD0");
  // PB only shows what was read: the boxes are not for clicking.
  chkPBIO[0]->setAttribute(Qt::WA_TransparentForMouseEvents);
  chkPBIO[0]->setFocusPolicy(Qt::NoFocus);
  lay->addWidget(chkPBIO[0]);
  for (int i = 1; i < 8; ++i) {  // the parallel bus lines, kept in step but never shown
    chkPBIO[i] = Check(g, Indexed("chkPBIO", i), QString("AD%1").arg(i).toLatin1().constData());
    chkPBIO[i]->hide();
  }
  lay->addStretch();
  cmdReadPB = Button(g, "cmdReadPB", "Read");
  lay->addWidget(cmdReadPB);
  return g;
}

QGroupBox* frmDebug::BuildSerialStatusGroup() {
  auto* g = DebugGroup(this, "sfSerialStatus", "Serial Port Status");
  auto* lay = new QHBoxLayout(g);
  imgLSBFirst = Named(new QLabel(g), "imgLSBFirst");
  imgLSBFirst->setFixedSize(16, 16);
  imgLSBFirst->setPixmap(Graphics::LedImage(Graphics::Led::GreenOff));
  lay->addWidget(imgLSBFirst);
  lay->addWidget(Named(new QLabel("LSB First", g), "lblLSBFirst"));
  lay->addStretch();
  return g;
}
