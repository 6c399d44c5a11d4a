// The DRG window's "Programmable Modulus Setup" group: the desired output frequency, the divide ratio M/N and the
// three register values (base tuning word, modulus limit, modulus step) over registers 6 and 7.
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/Globals.h"
#include "base/gui/Colours.h"
#include "board/cQD4107EvalBd.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditOutFreq.h"
#include "drg/frmDRG.h"
#include "regmap/TextUtil.h"
#include "regmap/modNumBase.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/WindowBoard.h"

namespace {
constexpr const char* kFoutMask = "0.000000000";
const QColor kRed(255, 0, 0);
const QColor kDarkYellow(192, 192, 0);
const QColor kReduceTint(255, 255, 128);
const QString kLongestTerm = "0000000000.0000000000000000000000000";

// A decimal as the window shows it (the locale's separator) and back; nothing for text that is not a number or
// lies beyond the decimal range.
QString DecText(const Decimal& d) {
  std::string s = d.ToString();
  if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, GetDecimalSep());
  return QString::fromStdString(s);
}

std::optional<Decimal> DecOf(const QString& text) {
  std::string s = text.trimmed().toStdString();
  const std::string sep = GetDecimalSep();
  if (sep != ".") {
    if (s.find('.') != std::string::npos) return std::nullopt;
    if (const auto p = s.find(sep); p != std::string::npos) s.replace(p, sep.size(), ".");
  }
  if (s.find_first_of("eE") != std::string::npos) return std::nullopt;
  try {
    return Decimal::TryParse(s);
  } catch (const DecimalError&) {
    return std::nullopt;
  }
}

QString Hex8(const Decimal& v) {
  try {
    return QString::fromStdString(cbaseDec2HexStr(v.Trunc().Abs(), 8));
  } catch (const ErrRecord&) {
    return "00000000";
  }
}

QLineEdit* ModulusWordBox(QWidget* parent, const char* name) {
  auto* b = new QLineEdit("00000000", parent);
  b->setObjectName(name);
  b->setReadOnly(true);
  b->setAlignment(Qt::AlignCenter);
  b->setFixedWidth(b->fontMetrics().horizontalAdvance("DDDDDDDDDD") + 12);
  return b;
}
}  // namespace

void frmDRG::BuildModulusGroup() {
  sfPMSetup = new QGroupBox("Programmable Modulus Setup", this);
  sfPMSetup->setObjectName("sfPMSetup");
  auto* grid = new QGridLayout(sfPMSetup);
  auto label = [this](const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    pmColoured_.push_back(l);
    return l;
  };
  QLabel* heading = label("Desired Output Frequency", sfPMSetup);
  grid->addWidget(heading, 0, 0, 1, 4);
  grid->addWidget(label("Fout:", sfPMSetup), 1, 0, Qt::AlignRight);
  txtOutputFreqPM = new QLineEdit(kFoutMask, sfPMSetup);
  txtOutputFreqPM->setObjectName("txtOutputFreqPM");
  txtOutputFreqPM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  txtOutputFreqPM->setMinimumWidth(txtOutputFreqPM->fontMetrics().horizontalAdvance("0000.0000000000") + 12);
  grid->addWidget(txtOutputFreqPM, 1, 1, 1, 2);
  grid->addWidget(label("MHz", sfPMSetup), 1, 3);

  grid->addWidget(label("Divide Ratio", sfPMSetup), 2, 1, 1, 2, Qt::AlignCenter);
  lblReduceHilight = new QLabel(sfPMSetup);
  lblReduceHilight->setObjectName("lblReduceHilight");
  lblReduceHilight->setAutoFillBackground(true);
  // The fraction bar lies on it: light yellow behind a dark bar, dark yellow behind a light one.
  SetHandColours(lblReduceHilight, "tint", [](QPalette& p, const QPalette& inherited) {
    const QColor tint = TintFor(kReduceTint, inherited.color(QPalette::Window));
    p.setColor(QPalette::Window, tint);
    p.setColor(QPalette::WindowText, ReadableOn(inherited.color(QPalette::WindowText), tint));
  });
  lblReduceHilight->hide();
  grid->addWidget(lblReduceHilight, 3, 1, 3, 2);
  grid->addWidget(label("M:", sfPMSetup), 3, 0, Qt::AlignRight);
  txtMDivVal = new QLineEdit("1", sfPMSetup);
  txtMDivVal->setObjectName("txtMDivVal");
  grid->addWidget(label("N:", sfPMSetup), 5, 0, Qt::AlignRight);
  txtNDivVal = new QLineEdit("250", sfPMSetup);
  txtNDivVal->setObjectName("txtNDivVal");
  for (QLineEdit* b : {txtMDivVal, txtNDivVal}) {
    b->setAlignment(Qt::AlignCenter);
    // The longest ratio term the registers give back in full: ten whole digits and the fraction of a 34-digit
    // decimal (a fractional M read back).
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(kLongestTerm) + 16);
    // A text set by the program shows from its start, never only its tail.
    connect(b, &QLineEdit::textChanged, b, [b] {
      if (!b->hasFocus()) b->setCursorPosition(0);
    });
  }
  grid->addWidget(txtMDivVal, 3, 1, 1, 2);
  lblRatioLine = new QLabel(sfPMSetup);
  lblRatioLine->setObjectName("lblRatioLine");
  lblRatioLine->setFixedHeight(2);
  lblRatioLine->setAutoFillBackground(true);
  grid->addWidget(lblRatioLine, 4, 1, 1, 2);
  grid->addWidget(txtNDivVal, 5, 1, 1, 2);
  cmdReduce = new QPushButton("Reduce", sfPMSetup);
  cmdReduce->setObjectName("cmdReduce");
  cmdReduce->setToolTip("Click to reduce to lowest terms!");
  cmdReduce->setAutoDefault(true);
  // Its place is kept while hidden: the window keeps its width when it comes and goes.
  QSizePolicy keep = cmdReduce->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  cmdReduce->setSizePolicy(keep);
  cmdReduce->hide();
  grid->addWidget(cmdReduce, 4, 3);

  grid->addWidget(label("Internal Register Values", sfPMSetup), 6, 0, 1, 4);
  struct Reg {
    QLineEdit** box;
    const char* name;
    const char* caption;
  } regs[] = {{&txtBaseFTW, "txtBaseFTW", "Base FTW:"},
              {&txtModLimit, "txtModLimit", "MOD Limit:"},
              {&txtModStep, "txtModStep", "MOD Step:"}};
  int row = 7;
  for (const Reg& r : regs) {
    grid->addWidget(label(r.caption, sfPMSetup), row, 0, 1, 1, Qt::AlignRight);
    *r.box = ModulusWordBox(sfPMSetup, r.name);
    grid->addWidget(*r.box, row, 1, 1, 2);
    grid->addWidget(label("Hex", sfPMSetup), row, 3);
    ++row;
  }
  for (QWidget* w :
       {static_cast<QWidget*>(txtOutputFreqPM), static_cast<QWidget*>(txtMDivVal), static_cast<QWidget*>(txtNDivVal),
        static_cast<QWidget*>(txtBaseFTW), static_cast<QWidget*>(txtModLimit), static_cast<QWidget*>(txtModStep)})
    pmColoured_.push_back(w);
  connect(cmdReduce, &QPushButton::clicked, this, &frmDRG::cmdReduce_Click);
}

void frmDRG::SetupModulusKeys() {
  auto whole = KeyChains::WholeNoSign();
  whole.push_back([](int c) { return KeyFilterNoSpace(c); });
  EntryFilter* m = EntryFilter::Attach(txtMDivVal, whole);
  EntryFilter* n = EntryFilter::Attach(txtNDivVal, whole);
  EntryFilter* f = EntryFilter::Attach(txtOutputFreqPM, KeyChains::RealNoSign());
  f->SetRule(FrequencyKeyRule);
  connect(m, &EntryFilter::Committed, this, &frmDRG::txtMDivVal_Commit);
  connect(n, &EntryFilter::Committed, this, &frmDRG::txtNDivVal_Commit);
  connect(f, &EntryFilter::Committed, this, &frmDRG::txtOutputFreqPM_Commit);
  // textEdited: only what the user types or pastes, never the program's own setText.
  connect(txtMDivVal, &QLineEdit::textEdited, this, &frmDRG::txtMDivVal_Change);
  connect(txtNDivVal, &QLineEdit::textEdited, this, &frmDRG::txtNDivVal_Change);
  connect(txtOutputFreqPM, &QLineEdit::textEdited, this, &frmDRG::txtOutputFreqPM_Change);
}

// ---- arithmetic between the fields and the registers ----

void frmDRG::UpdateFoutPM() {
  const auto m = DecOf(txtMDivVal->text());
  if (!m) return;
  if (WindowBoard()) WindowBoard()->SetM(*m);
  const auto n = DecOf(txtNDivVal->text());
  if (!n) return;
  if (WindowBoard()) WindowBoard()->SetN(*n);
  if (!(m->Sign() > 0 && n->Sign() > 0)) {
    FlagPMErrors(*m, *n);
    return;
  }
  const bool reducible = cbaseGCD(*m, *n) > Decimal(1);
  cmdReduce->setVisible(reducible);
  lblReduceHilight->setVisible(reducible);
  txtOutputFreqPM->setText(QString::fromStdString(FormatMask(CalcFoMN(*m, *n, BoardSysClk()), kFoutMask)));
  CalcUdPMRegDisplays(*m, *n);
}

void frmDRG::FoutUpdatePM() {
  double f = 0;
  if (!ParseNumber(txtOutputFreqPM->text().toStdString(), f)) return;
  Decimal m, n;
  if (FoutToMN(f, BoardSysClk(), m, n)) {
    cmdReduce->hide();
    lblReduceHilight->hide();
    txtMDivVal->setText(DecText(m));
    txtNDivVal->setText(DecText(n));
    if (WindowBoard()) {
      WindowBoard()->SetM(m);
      WindowBoard()->SetN(n);
    }
    CalcUdPMRegDisplays(m, n);
  } else if (f == 0) {
    for (QLineEdit* b : {txtBaseFTW, txtModLimit, txtModStep}) b->setText("00000000");
  }
}

void frmDRG::CalcUdPMRegDisplays(const Decimal& dM, const Decimal& dN) {
  try {
    const Decimal bftw = CalcBFTW(dM, dN, 32);
    const Decimal step = CalcMODStep(bftw, dM, dN, 32);
    txtBaseFTW->setText(Hex8(bftw));
    txtModStep->setText(Hex8(step));
    txtModLimit->setText(Hex8(dN));
    FlagPMErrors(dM, dN, bftw, dN, step);
  } catch (const ErrRecord&) {
    FlagPMErrors(dM, dN);  // beyond the decimal range: the fields keep what they showed, M and N show red
  }
}

void frmDRG::UpdatePMRegValues() {
  auto bin = [](QLineEdit* box) { return cbaseHex2Bin(box->text().right(8).rightJustified(8, '0').toStdString()); };
  SetNewReg(6, bin(txtModLimit) + bin(txtBaseFTW));
  SetNewRegLowBits(7, bin(txtModStep));
}

void frmDRG::UdPMRegValDisplays() {
  const std::string r6 = GetNewReg(6);
  auto hex = [](const std::string& bits) { return QString::fromStdString(cbaseBinStr2Hex(bits, 8)); };
  txtBaseFTW->setText(hex(GetNewRegLowBits(6, 32)));
  txtModLimit->setText(hex(r6.size() > 32 ? r6.substr(0, r6.size() - 32) : std::string()));
  txtModStep->setText(hex(GetNewRegLowBits(7, 32)));
}

void frmDRG::RegsUpdateFoutPM() {
  const std::string r6 = GetNewReg(6);
  const Decimal bftw = cbaseBinS2Dec(GetNewRegLowBits(6, 32));
  const Decimal lmt = cbaseBinS2Dec(r6.size() > 32 ? r6.substr(0, r6.size() - 32) : std::string());
  const Decimal step = cbaseBinS2Dec(GetNewRegLowBits(7, 32));
  const Decimal m = CalcM_PM(bftw, lmt, step, 32);
  if (WindowBoard()) {
    WindowBoard()->SetM(m);
    WindowBoard()->SetN(lmt);
  }
  txtMDivVal->setText(DecText(m));
  txtNDivVal->setText(DecText(lmt));
  const double clk = BoardSysClk();
  const Decimal f = lmt.Sign() > 0 ? CalcFoPM(bftw, lmt, step, clk, 32) : CalcFout(bftw, clk, 32);
  txtOutputFreqPM->setText(QString::fromStdString(FormatMask(f.ToDouble(), kFoutMask)));
  FlagPMErrors(m, lmt, bftw, lmt, step);
}

void frmDRG::FlagPMErrors(const Decimal& dM, const Decimal& dN, std::optional<Decimal> BFTW,
                          std::optional<Decimal> MODLmt, std::optional<Decimal> MODStep) {
  const Decimal limit = Decimal::Pow2(32);
  const QString sep = QString::fromStdString(GetDecimalSep());
  auto colour = [&](bool red, bool fraction) -> std::optional<QColor> {
    if (red) return kRed;
    if (fraction) return kDarkYellow;
    return std::nullopt;
  };
  // Only the text colour changes, so that graying (the background) stays as it is. The tip says why.
  auto flag = [&](QLineEdit* box, const QString& name, bool zero, bool over, bool aboveN, bool fraction) {
    SetTextTone(box, colour(zero || over || aboveN, fraction));
    QStringList why;
    if (zero) why << name + " is 0: the ratio M/N gives no frequency.";
    if (over) why << name + " is above 2^32 (4294967296): the registers hold 32 bits.";
    if (aboveN) why << "M is above N: the output frequency would be above the system clock.";
    if (fraction)
      why << name + " is not a whole number: the registers' words give this ratio, which has no whole M/N of 32 bits.";
    box->setToolTip(why.join("\n"));
  };
  flag(txtNDivVal, "N", dN.IsZero(), dN > limit, false, DecText(dN).contains(sep));
  flag(txtMDivVal, "M", dM.IsZero(), dM > limit, dM > dN, DecText(dM).contains(sep));
  const std::pair<QLineEdit*, std::optional<Decimal>> regs[] = {
      {txtBaseFTW, BFTW}, {txtModLimit, MODLmt}, {txtModStep, MODStep}};
  for (const auto& [box, value] : regs) {
    const bool over = value && *value > limit;
    SetTextTone(box, colour(over, false));
    box->setToolTip(over ? "The value is above 2^32 (4294967296): the register holds only its last 8 hex digits."
                         : QString());
  }
}

void frmDRG::GrayPMControls(bool bGray) {
  for (QWidget* w : pmColoured_) SetGrayed(w, bGray);
  // The fraction bar is drawn in the text colour, gray with the rest of the group.
  SetHandColours(lblRatioLine, "bar", [bGray](QPalette& p, const QPalette& inherited) {
    p.setColor(QPalette::Window,
               bGray ? inherited.color(QPalette::Disabled, QPalette::Text) : inherited.color(QPalette::WindowText));
  });
}

// ---- the group's controls ----

void frmDRG::cmdReduce_Click() {
  const auto m = DecOf(txtMDivVal->text());
  const auto n = DecOf(txtNDivVal->text());
  if (m && n && m->Sign() > 0 && n->Sign() > 0) {
    const Decimal g = cbaseGCD(*m, *n);
    const Decimal rm = Decimal::IntDiv(*m, g);
    const Decimal rn = Decimal::IntDiv(*n, g);
    txtMDivVal->setText(DecText(rm));
    txtNDivVal->setText(DecText(rn));
    CalcUdPMRegDisplays(rm, rn);
    // What the window shows is what LOAD sends: the board's pair and the registers take the reduced words too.
    if (WindowBoard()) {
      WindowBoard()->SetM(rm);
      WindowBoard()->SetN(rn);
    }
    UpdatePMRegValues();
    RefreshLSParmDisplays();
    emit RampChanged();
  }
  lblReduceHilight->hide();
  cmdReduce->hide();
}

void frmDRG::txtMDivVal_Change() {
  if (Refreshing || !DecOf(txtMDivVal->text())) return;
  UpdateFoutPM();
  UpdatePMRegValues();
  RefreshLSParmDisplays();
  emit RampChanged();
}

void frmDRG::txtNDivVal_Change() { txtMDivVal_Change(); }

void frmDRG::txtOutputFreqPM_Change() {
  double f = 0;
  if (Refreshing || !ParseNumber(txtOutputFreqPM->text().toStdString(), f)) return;
  FoutUpdatePM();
  UpdatePMRegValues();
  RefreshLSParmDisplays();
  emit RampChanged();
}

namespace {
// The validation of M and N: a number is rewritten as its decimal text (leading zeros dropped), anything else
// becomes `fallback`. True when the registers must follow: the user changed the text, or it was no number. A text
// the program wrote itself (from the registers) is left to them, so that passing through the field, or the field
// losing the focus when its group is hidden, rewrites nothing.
// A negative number (pasted) is clipped to 0 with a message naming the bound, as in every box without a sign.
bool DividerCommitChanges(QLineEdit* box, const char* fallback, const char* what) {
  auto v = DecOf(box->text());
  const bool changed = box->isModified() || !v;
  if (v && v->IsNegative()) {
    TellWordBelowZero(what);
    v = Decimal(0);
  }
  box->setText(v ? DecText(*v) : QString(fallback));
  return changed;
}
}  // namespace

void frmDRG::txtMDivVal_Commit() {
  const bool entered = txtMDivVal->hasFocus();
  if (DividerCommitChanges(txtMDivVal, "1", "M")) {
    UpdatePMRegValues();
    RefreshLSParmDisplays();
    emit RampChanged();
  }
  if (entered) txtNDivVal->setFocus(Qt::OtherFocusReason);
}

void frmDRG::txtNDivVal_Commit() {
  const bool entered = txtNDivVal->hasFocus();
  if (DividerCommitChanges(txtNDivVal, "2", "N")) {
    UpdateFoutPM();
    UpdatePMRegValues();
    RefreshLSParmDisplays();
    emit RampChanged();
  }
  if (entered) FocusLoadIfEnabled();
}

void frmDRG::txtOutputFreqPM_Commit() {
  const bool entered = txtOutputFreqPM->hasFocus();
  double f = 0;
  if (ParseNumber(txtOutputFreqPM->text().toStdString(), f)) {
    if (f < 0) {  // pasted: clipped to 0, which clears the modulus words as a typed 0 does
      TellFrequencyBelowZero();
      f = 0;
      txtOutputFreqPM->setText(QString::fromStdString(FormatMask(f, kFoutMask)));
      txtOutputFreqPM->setModified(true);
    }
    // Text the user changed (typed or pasted) gives M and N; passing through the field changes nothing.
    if (txtOutputFreqPM->isModified()) FoutUpdatePM();
    txtOutputFreqPM->setText(QString::fromStdString(FormatMask(f, kFoutMask)));
    UpdatePMRegValues();
    RefreshLSParmDisplays();
    emit RampChanged();
  }
  if (entered) FocusLoadIfEnabled();
}
