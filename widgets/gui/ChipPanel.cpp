#include "widgets/gui/ChipPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "widgets/gui/ButtonKeys.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {
constexpr int kFlashMs = 300;
constexpr int kFrame = 3;  // width of the orange frame around LOAD, pixels

// A board that another instance took is written to no more: LOAD and READ say so instead of going through (and
// the command log notes a LOAD that did not happen).
bool ReportBoardTaken(const char* action, WindowOp* op = nullptr) {
  if (G().gBoardTakenBy == 0) return false;
  const std::string why = "the evaluation board was taken over by instance " + std::to_string(G().gBoardTakenBy) +
                          ": nothing was " + action;
  if (op) op->Fail(why);
  notifier().MsgBox("The evaluation board was taken over by instance " + std::to_string(G().gBoardTakenBy) +
                        ": nothing was " + action +
                        ".\r\n\r\nSelect an evaluation board (I/O > Select Eval "
                        "Board...) to go on.",
                    "Board Taken", MsgIcon::Warning);
  return true;
}

}  // namespace

ChipPanel::ChipPanel(QWidget* parent) : QWidget(parent) {
  InstallLocaleDecimalSep();
  InstallEnterPressesButton();
  tmrLoadFlash = new QTimer(this);
  tmrLoadFlash->setObjectName("tmrLoadFlash");
  tmrLoadFlash->setInterval(kFlashMs);
  connect(tmrLoadFlash, &QTimer::timeout, this, &ChipPanel::tmrLoadFlash_Timer);
  tmrLoadFlash->start();
}

ChipPanel::~ChipPanel() { StopEntryCommits(this); }

QWidget* ChipPanel::MakeLoadReadButtons() {
  auto* group = new QWidget(this);
  group->setObjectName("LoadReadButtons");
  auto* holder = new QWidget(group);  // LOAD and its frame, placed by hand so the frame lies behind the button
  lblLoadFlash = new QLabel(holder);
  lblLoadFlash->setObjectName("lblLoadFlash");
  lblLoadFlash->setAutoFillBackground(true);
  // Orange in the shade that stands out from the window around it, light or dark.
  SetHandColours(lblLoadFlash, "flash", [](QPalette& p, const QPalette& inherited) {
    const QColor orange = ReadableOn(QColor(255, 128, 0), inherited.color(QPalette::Window), kMinMarkContrast);
    p.setColor(QPalette::Window, orange);
    p.setColor(QPalette::WindowText, ReadableOn(inherited.color(QPalette::WindowText), orange));
  });
  lblLoadFlash->hide();
  cmdLoad = new QPushButton("LOAD", holder);
  cmdLoad->setObjectName("cmdLoad");
  cmdLoad->setAutoDefault(true);  // Enter presses the focused button
  const QSize b(std::max(cmdLoad->sizeHint().width(), 72), std::max(cmdLoad->sizeHint().height(), 26));
  holder->setFixedSize(b.width() + 2 * kFrame, b.height() + 2 * kFrame);
  lblLoadFlash->setGeometry(0, 0, holder->width(), holder->height());
  cmdLoad->setGeometry(kFrame, kFrame, b.width(), b.height());
  cmdLoad->raise();

  cmdRead = new QPushButton("READ", group);
  cmdRead->setObjectName("cmdRead");
  cmdRead->setAutoDefault(true);
  cmdRead->setFixedSize(b);

  auto* lay = new QHBoxLayout(group);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  lay->addWidget(holder);
  lay->addWidget(cmdRead);
  connect(cmdLoad, &QPushButton::clicked, this, &ChipPanel::LoadClick);
  connect(cmdRead, &QPushButton::clicked, this, &ChipPanel::ReadClick);
  return group;
}

bool ChipPanel::RegisterDiffers(int, const std::string& sNew, const std::string& sCur) const { return sNew != sCur; }

bool ChipPanel::BitsDiffer(const std::string& a, const std::string& b, std::initializer_list<int> bits) {
  for (int n : bits) {
    const bool inA = n < static_cast<int>(a.size());
    const bool inB = n < static_cast<int>(b.size());
    const char ca = inA ? a[a.size() - 1 - n] : '\0';
    const char cb = inB ? b[b.size() - 1 - n] : '\0';
    if (ca != cb) return true;
  }
  return false;
}

bool ChipPanel::FieldsDiffer(const std::string& a, const std::string& b, std::initializer_list<RegField> fields) {
  for (const RegField& f : fields)
    for (int n = f.lsb; n <= f.msb(); ++n)
      if (BitsDiffer(a, b, {n})) return true;
  return false;
}

bool ChipPanel::HasPendingEdits() const {
  if (!WindowBoard()) return false;
  for (int addr : RegList)
    if (RegisterDiffers(addr, GetNewReg(addr), GetCurReg(addr))) return true;
  return false;
}

void ChipPanel::tmrLoadFlash_Timer() {
  if (!lblLoadFlash) return;
  if (HasPendingEdits())
    lblLoadFlash->setVisible(lblLoadFlash->isHidden());
  else
    lblLoadFlash->hide();
}

void ChipPanel::LoadClick() {
  cQD4107EvalBd* bd = WindowBoard();
  WindowOp op(windowTitle().toStdString() + ": LOAD");
  if (!bd || ReportBoardTaken("loaded", &op)) return;
  LoadRegs(*bd, RegList, bd->AutoIOUpdate(), [this](int address) { AfterRegisterLoaded(address); });
  if (!bd->Connected()) notifier().PlaySysSound(kSoundQuestion);
  AfterLoadLoop();
  UpdateOtherForms();
}

void ChipPanel::ReadClick() {
  cQD4107EvalBd* bd = WindowBoard();
  // A read sends nothing that stays in the chip, unless a profile register is read under register 0's profile
  // control, which loads register 0 to switch profiles.
  WindowOp op(windowTitle().toStdString() + ": READ");
  if (!bd || ReportBoardTaken("read")) return;
  ReadRegs(*bd, RegList);
  if (!bd->Connected()) notifier().PlaySysSound(kSoundQuestion);
  AfterRead();
}

void ChipPanel::FocusLoadIfEnabled() {
  if (cmdLoad && cmdLoad->isEnabled()) FocusAfterEnter(cmdLoad);
}

void ChipPanel::FocusLoadAfterEditor() {
  if (!cmdLoad || !cmdLoad->isEnabled()) return;
  // A keyboard-style move, so that LOAD shows that it has the focus (and Enter presses it).
  window()->setAttribute(Qt::WA_KeyboardFocusChange);
  cmdLoad->setFocus(Qt::OtherFocusReason);
}
