// The Control window's controls: building, signal wiring and keystroke rules.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/Globals.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "panels/frmControl.h"
#include "regmap/TextUtil.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/SpinButton.h"

namespace {

QGroupBox* Group(QWidget* parent, const char* name, const char* caption) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  return g;
}

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QListWidget* List(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* l = Named(new QListWidget(parent), name);
  for (const char* i : items) l->addItem(i);
  l->setMaximumHeight(40);
  return l;
}

QLabel* Caption(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

}  // namespace

frmControl::frmControl(QWidget* parent) : ChipPanel(parent) {
  setObjectName("frmControl");
  setWindowTitle("Control Window");
  InstallLocaleDecimalSep();
  RegList = {1, 0, 2};

  auto* grid = new QGridLayout(this);
  BuildClockGroups(grid);
  BuildDacGroup(grid);
  BuildBitGroups(grid);
  grid->addWidget(MakeLoadReadButtons(), 4, 2, Qt::AlignRight | Qt::AlignBottom);

  SetupKeys();
  ConnectControls();
  RegisterForm(this, "frmControl", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::Control, {.refresh = [this] { RefreshFormVals(); }, .sysClkLabel = lblSysClk});

  RefreshFormVals();
}

QLabel* frmControl::MakeErrMark(QWidget* parent, int index) {
  auto* mark = new QLabel("!", parent);
  mark->setObjectName(QString("lblErr_%1").arg(index));
  mark->setStyleSheet("background-color: red; color: white; font-weight: bold;");
  mark->setAlignment(Qt::AlignCenter);
  mark->setFixedWidth(12);
  mark->setToolTip("Value out of range");
  mark->hide();
  lblErr[index] = mark;
  return mark;
}

QCheckBox* frmControl::AddBitBox(QWidget* group, const char* name, const char* caption, RegField field, bool inverted,
                                 After after) {
  auto* box = Named(new QCheckBox(caption, group), name);
  bitBoxes_.push_back({box, field, inverted, after});
  group->layout()->addWidget(box);
  return box;
}

void frmControl::BuildClockGroups(QGridLayout* grid) {
  auto* ext = Group(this, "sfExtClock", "External Clock");
  auto* extLay = new QGridLayout(ext);
  txtExtClock = Named(new QLineEdit("250.000000000", ext), "txtExtClock");
  txtExtClock->setMaxLength(13);
  txtExtClock->setAlignment(Qt::AlignRight);
  extLay->addWidget(txtExtClock, 0, 0);
  extLay->addWidget(Caption(ext, "MHz"), 0, 1);
  extLay->addWidget(MakeErrMark(ext, 0), 0, 2);
  extLay->addWidget(Caption(ext, "Clock Input Setup:"), 1, 0, 1, 3);
  cmbClockInputMode = Named(new QComboBox(ext), "cmbClockInputMode");
  cmbClockInputMode->addItems({"Diff In, PLL Enabled", "Diff In, PLL Disabled", "Xtal In, PLL Enabled",
                               "Xtal In, PLL Disabled", "CMOS In, PLL Enabled", "CMOS In, PLL Disabled",
                               "Xtal In, PLL Enabled", "Xtal In, PLL Disabled"});
  cmbClockInputMode->setToolTip("Setup the clock input circuit");
  extLay->addWidget(cmbClockInputMode, 2, 0, 1, 3);
  grid->addWidget(ext, 0, 0);

  auto* mult = Group(this, "sfMultiplier", "Multiplier Setup");
  auto* multLay = new QVBoxLayout(mult);
  auto* row = new QHBoxLayout;
  row->addWidget(Caption(mult, "Multiplier:"));
  cmbMultiVal = Named(new QComboBox(mult), "cmbMultiVal");
  cmbMultiVal->addItem("x32");
  for (int k = 1; k <= 31; ++k) cmbMultiVal->addItem(QString("x%1").arg(k, 2, 10, QChar('0')));
  row->addWidget(cmbMultiVal);
  multLay->addLayout(row);
  chk2xMulti = AddBitBox(mult, "chk2xMulti", "2x Multiplier", kFieldPLL2x, false, After::ClockRefresh);
  chkPLLInDiv = AddBitBox(mult, "chkPLLInDiv", "PLL Input Divider", kFieldPLLInDiv, false, After::ClockRefresh);
  chkPLLOutDiv = AddBitBox(mult, "chkPLLOutDiv", "PLL Output Divider", kFieldPLLOutDiv, false, After::ClockRefresh);
  chkPLLLowRange = AddBitBox(mult, "chkPLLLowRange", "PLL Low Range", kFieldPLLLowRange, false, After::Nothing);
  chkPLLReset = AddBitBox(mult, "chkPLLReset", "PLL Reset", kFieldPLLNotReset, true, After::Nothing);
  auto* lockRow = new QHBoxLayout;
  imgPLLLockInd = Named(new QLabel(mult), "imgPLLLockInd");
  imgPLLLockInd->setFixedSize(12, 12);
  lockRow->addWidget(imgPLLLockInd);
  lockRow->addWidget(Caption(mult, "PLL Lock"));
  lockRow->addStretch();
  multLay->addLayout(lockRow);
  grid->addWidget(mult, 1, 0, 2, 1);

  auto* sys = Group(this, "sfSysClock", "System Clock");
  auto* sysLay = new QVBoxLayout(sys);
  auto* sysRow = new QHBoxLayout;
  lblSysClk = Named(new QLabel("250.000000", sys), "lblSysClk");
  lblSysClk->setToolTip("System Clock");
  lblSysClk->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  sysRow->addWidget(lblSysClk);
  sysRow->addWidget(Caption(sys, "MHz"));
  sysLay->addLayout(sysRow);
  chkPLLLockGate = AddBitBox(sys, "chkPLLLockGate", "Gated By PLL Lock", kFieldPLLLockUngated, true, After::Nothing);
  grid->addWidget(sys, 3, 0);
}

void frmControl::BuildDacGroup(QGridLayout* grid) {
  auto* dac = Group(this, "sfDAC", "DAC Full Scale Current Control");
  auto* lay = new QGridLayout(dac);
  txtDACGainStep = Named(new QLineEdit("1", dac), "txtDACGainStep");
  txtDACGainStep->setMaxLength(3);
  txtDACGainStep->setMaximumWidth(40);
  txtDACGainStep->setToolTip("Number of Full Scale DAC word LSB's to increment or decrement by.");
  vscDACGain = Named(new SpinButton(dac), "vscDACGain");
  txtDACOutCurrent = Named(new QLineEdit(dac), "txtDACOutCurrent");
  txtDACOutCurrent->setAlignment(Qt::AlignRight);
  lay->addWidget(txtDACGainStep, 0, 0);
  lay->addWidget(vscDACGain, 0, 1);
  lay->addWidget(txtDACOutCurrent, 0, 2);
  lay->addWidget(Caption(dac, "mA"), 0, 3);
  lay->addWidget(MakeErrMark(dac, 5), 0, 4);
  lblDACCurRange = Named(new QLabel("DAC Current Range", dac), "lblDACCurRange");
  QFont small = lblDACCurRange->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblDACCurRange->setFont(small);
  lay->addWidget(lblDACCurRange, 1, 0, 1, 5);
  lay->addWidget(Caption(dac, "DAC Rset:"), 2, 0, 1, 2);
  txtDACRsetVal = Named(new QLineEdit(dac), "txtDACRsetVal");
  txtDACRsetVal->setAlignment(Qt::AlignRight);
  lay->addWidget(txtDACRsetVal, 2, 2);
  lay->addWidget(Caption(dac, QString(QChar(0x03A9))), 2, 3);
  lay->addWidget(MakeErrMark(dac, 4), 2, 4);
  grid->addWidget(dac, 0, 1);
}

void frmControl::BuildBitGroups(QGridLayout* grid) {
  auto* mode = Group(this, "sfOpMode", "Operating Mode");
  new QVBoxLayout(mode);
  chkDirectSwitchModeActive = AddBitBox(mode, "chkDirectSwitchModeActive", "Enable Direct Switch Mode",
                                        kFieldDirectSwitch, false, After::OtherForms);
  chkEnProgModulus =
      AddBitBox(mode, "chkEnProgModulus", "Enable Programable Modulus", kFieldModulusEnable, false, After::OtherForms);
  chkEnLinSweep =
      AddBitBox(mode, "chkEnLinSweep", "Enable Digital Ramp Generator", kFieldRampEnable, false, After::OtherForms);
  grid->addWidget(mode, 1, 1);

  auto* misc = Group(this, "sfMisc", "Misc. Control Bits");
  new QVBoxLayout(misc);
  chkEnableSincClkOut = AddBitBox(misc, "chkEnableSincClkOut", "Disable I/O Sync Clock Output Pin",
                                  kFieldSyncClockOutOff, false, After::Nothing);
  chkEnMatchedLatency =
      AddBitBox(misc, "chkEnMatchedLatency", "Enable Matched Latency", kFieldMatchedLatency, false, After::Nothing);
  chkAutoClearPhaseAcc = AddBitBox(misc, "chkAutoClearPhaseAcc", "Auto Clear Phase Accumulator", kFieldAutoClearPhase,
                                   false, After::Nothing);
  chkClearPhaseAcc =
      AddBitBox(misc, "chkClearPhaseAcc", "Clear Phase Accumulator", kFieldClearPhase, false, After::Nothing);
  chkIntProfileCtrl = AddBitBox(misc, "chkIntProfileCtrl", "Use Internal Profile Control", kFieldInternalProfile, false,
                                After::OtherForms);
  grid->addWidget(misc, 2, 1, 2, 1);

  auto* serial = Group(this, "sfSerialPort", "Serial Port");
  auto* serialLay = new QVBoxLayout(serial);
  serialLay->addWidget(Caption(serial, "Data Format:"));
  lsbLSBFirst = List(serial, "lsbLSBFirst", {"MSB First", "LSB First"});
  serialLay->addWidget(lsbLSBFirst);
  grid->addWidget(serial, 0, 2);

  auto* wave = Group(this, "sfWaveform", "DDS Output Waveform");
  auto* waveLay = new QVBoxLayout(wave);
  optWaveSelect[0] = Named(new QRadioButton("Cosine Wave", wave), "optWaveSelect_0");
  optWaveSelect[1] = Named(new QRadioButton("Sine Wave", wave), "optWaveSelect_1");
  waveLay->addWidget(optWaveSelect[0]);
  waveLay->addWidget(optWaveSelect[1]);
  grid->addWidget(wave, 1, 2);

  auto* pd = Group(this, "sfPowerDown", "Power Down");
  new QVBoxLayout(pd);
  chkClockInputPD = AddBitBox(pd, "chkClockInputPD", "Clock Input", kFieldClockInputPowerDown, false, After::Nothing);
  chkDigitalPD = AddBitBox(pd, "chkDigitalPD", "Digital", kFieldDigitalPowerDown, false, After::Nothing);
  chkDacPD = AddBitBox(pd, "chkDacPD", "DAC Reference", kFieldDACPowerDown, false, After::Nothing);
  grid->addWidget(pd, 2, 2);

  auto* ext = Group(this, "sfExtPD", "External PD Control");
  auto* extLay = new QVBoxLayout(ext);
  lsbExtPD = List(ext, "lsbExtPD", {"Quick Recovery", "Full Power Down"});
  extLay->addWidget(lsbExtPD);
  chkEXTPD = Named(new QPushButton("External PD Pin", ext), "chkEXTPD");
  chkEXTPD->setCheckable(true);
  extLay->addWidget(chkEXTPD);
  grid->addWidget(ext, 3, 2);
}

void frmControl::SetupKeys() {
  // External clock: a plain positive number; no sign, no exponent, one separator.
  EntryFilter::Attach(txtExtClock, KeyChains::RealNoSign())->SetRule(FrequencyKeyRule);
  for (QLineEdit* box : {txtDACOutCurrent, txtDACRsetVal})
    EntryFilter::Attach(box, KeyChains::RealNoSign())->SetRule(OneSeparatorRule);
  auto* step = EntryFilter::Attach(txtDACGainStep, {KeyFilterSigned, KeyFilterNoSpace});
  step->SetCommitOnFocusOut(true);
}

void frmControl::ConnectControls() {
  for (size_t i = 0; i < bitBoxes_.size(); ++i) {
    connect(bitBoxes_[i].box, &QCheckBox::toggled, this, [this, i] { BitBoxToggled(bitBoxes_[i]); });
  }
  connect(cmbClockInputMode, &QComboBox::currentIndexChanged, this, &frmControl::cmbClockInputMode_Click);
  connect(cmbMultiVal, &QComboBox::currentIndexChanged, this, &frmControl::cmbMultiVal_Click);
  connect(lsbLSBFirst, &QListWidget::currentRowChanged, this, &frmControl::lsbLSBFirst_Click);
  connect(lsbExtPD, &QListWidget::currentRowChanged, this, &frmControl::lsbExtPD_Click);
  for (int i = 0; i < 2; ++i)
    connect(optWaveSelect[i], &QRadioButton::toggled, this, [this, i] { optWaveSelect_Click(i); });
  connect(chkEXTPD, &QPushButton::toggled, this, &frmControl::chkEXTPD_Click);

  connect(txtExtClock, &QLineEdit::textEdited, this, &frmControl::txtExtClock_Change);
  connect(EntryFilter::Of(txtExtClock), &EntryFilter::Committed, this, &frmControl::txtExtClock_Commit);
  connect(txtDACOutCurrent, &QLineEdit::textEdited, this, &frmControl::txtDACOutCurrent_Change);
  connect(EntryFilter::Of(txtDACOutCurrent), &EntryFilter::Committed, this, &frmControl::txtDACOutCurrent_Commit);
  connect(txtDACRsetVal, &QLineEdit::textEdited, this, &frmControl::txtDACRsetVal_Change);
  connect(EntryFilter::Of(txtDACRsetVal), &EntryFilter::Committed, this, &frmControl::txtDACRsetVal_Commit);
  connect(EntryFilter::Of(txtDACGainStep), &EntryFilter::Committed, this, &frmControl::txtDACGainStep_LostFocus);
  connect(vscDACGain, &SpinButton::Change, this, &frmControl::vscDACGain_Change);
}
