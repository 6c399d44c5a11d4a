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
#include "chip/ChipOps.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/mEvalBoard.h"
#include "drg/frmDRG.h"
#include "regmap/TextUtil.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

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
  const bool reducible = ModulusReducible(*m, *n);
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
    ShowPMFields({});
  }
}

void frmDRG::CalcUdPMRegDisplays(const Decimal& dM, const Decimal& dN) {
  try {
    const ModulusWords w = ModulusWordsFor(dM, dN);
    ShowPMFields(ModulusFieldsOf(w));
    FlagPMErrors(dM, dN, w.bftw, w.modLimit, w.modStep);
  } catch (const ErrRecord&) {
    FlagPMErrors(dM, dN);  // beyond the decimal range: the fields keep what they showed, M and N show red
  }
}

void frmDRG::ShowPMFields(const ModulusFields& f) {
  pmShown_ = f;
  txtBaseFTW->setText(QString::fromStdString(ModulusFieldHex(f.bftw)));
  txtModLimit->setText(QString::fromStdString(ModulusFieldHex(f.limit)));
  txtModStep->setText(QString::fromStdString(ModulusFieldHex(f.step)));
}

// The registers take what the three fields show, whichever way it got there.
void frmDRG::UpdatePMRegValues() {
  if (!WindowBoard()) return;
  StoreModulusFields(*WindowBoard(), pmShown_);
  // The command log shows the ratio the user gave beside the three words it made.
  const std::string ratio = "modulus " + WindowBoard()->M().ToString() + "/" + WindowBoard()->N().ToString();
  NoteTyped(kFieldModulusBase, pmShown_.bftw, ratio);
  NoteTyped(kFieldModulusLimit, pmShown_.limit, ratio);
  NoteTyped(kFieldModulusStep, pmShown_.step, ratio);
}

void frmDRG::UdPMRegValDisplays() { ShowPMFields(ModulusFieldsIn(GetNewReg(kRegDRGLimit), GetNewReg(kRegDRGStep))); }

void frmDRG::RegsUpdateFoutPM() {
  const ModulusFields fields = ModulusFieldsIn(GetNewReg(kRegDRGLimit), GetNewReg(kRegDRGStep));
  const ModulusReadBack r = ReadBackModulus(fields, BoardSysClk());
  if (WindowBoard()) {
    WindowBoard()->SetM(r.M);
    WindowBoard()->SetN(r.N);
  }
  txtMDivVal->setText(DecText(r.M));
  txtNDivVal->setText(DecText(r.N));
  txtOutputFreqPM->setText(QString::fromStdString(FormatMask(r.foutMHz.ToDouble(), kFoutMask)));
  FlagPMErrors(r.M, r.N, Decimal(fields.bftw), r.N, Decimal(fields.step));
}

void frmDRG::FlagPMErrors(const Decimal& dM, const Decimal& dN, std::optional<Decimal> BFTW,
                          std::optional<Decimal> MODLmt, std::optional<Decimal> MODStep) {
  auto colour = [](ModulusMark mark) -> std::optional<QColor> {
    if (mark == ModulusMark::Bad) return kRed;
    if (mark == ModulusMark::NotWhole) return kDarkYellow;
    return std::nullopt;
  };
  // Only the text colour changes, so that graying (the background) stays as it is. The tip says why.
  auto flag = [&](QLineEdit* box, const QString& name, const ModulusValueFlags& f) {
    SetTextTone(box, colour(f.Mark()));
    QStringList why;
    if (f.zero) why << name + " is 0: the ratio M/N gives no frequency.";
    if (f.tooWide) why << name + " is above 2^32 (4294967296): the registers hold 32 bits.";
    if (f.aboveN) why << "M is above N: the output frequency would be above the system clock.";
    if (f.notWhole)
      why << name + " is not a whole number: the registers' words give this ratio, which has no whole M/N of 32 bits.";
    box->setToolTip(why.join("\n"));
  };
  const ModulusFlags flags = FlagModulus(dM, dN);
  flag(txtNDivVal, "N", flags.n);
  flag(txtMDivVal, "M", flags.m);
  const std::pair<QLineEdit*, std::optional<Decimal>> regs[] = {
      {txtBaseFTW, BFTW}, {txtModLimit, MODLmt}, {txtModStep, MODStep}};
  for (const auto& [box, value] : regs) {
    const ModulusValueFlags f = value ? FlagModulusWord(*value) : ModulusValueFlags{};
    SetTextTone(box, colour(f.Mark()));
    box->setToolTip(f.tooWide ? "The value is above 2^32 (4294967296): the register holds only its last 8 hex digits."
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
    const auto [rm, rn] = ReducedModulus(*m, *n);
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
