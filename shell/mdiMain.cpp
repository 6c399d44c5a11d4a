#include "shell/mdiMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "chip/modSetupFile.h"
#include "regmap/Utility.h"
#include "session/BoardSession.h"
#include "shell/frmAbout.h"
#include "shell/frmBusy.h"
#include "shell/frmOptions.h"
#include "shell/gui/FormFactory.h"
#include "shell/gui/Graphics.h"
#include "shell/gui/StatusProgressBar.h"
#include "usb/BoardClaim.h"
#include "usb/clsEZUSB.h"
#include "usb/frmUSBSelect.h"
#include "widgets/gui/ButtonKeys.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

mdiMain* gInstance = nullptr;

constexpr const char* kSetupFilter = "Setup Files (*.stp);;Text Files (*.txt);;All Files (*)";
constexpr const char* kUsbTip = "Indicates eval board connection status";

struct ViewItem {
  const char* action;
  const char* text;
  const char* form;
  bool checkOnLoad;  // Profile and DRG check their item only when opened from the menu or toolbar
};
constexpr ViewItem kViewItems[] = {
    {"mnuControl", "Control Window...", "frmControl", true},
    {"mnuSTControl", "Single Tone Control...", "frmSTControl", true},
    {"mnuProfile", "Profile Window...", "frmProfile", false},
    {"mnuDRG", "DRG \\ Programable Modulus Window", "frmDRG", false},
    {"mnuDebug", "Debug Window...", "frmDebug", true},
    {"mnuRegMapVals", "Register Map Values Window...", "frmRegMapVals", true},
    {"mnuFreqPlan", "Frequency Plan...", "frmFreqPlan", true},
    {"mnuCommandLog", "Command Log...", "frmCommandLog", true},
};

struct ToolItem {
  const char* key;
  const char* caption;
  const char* tip;
};
constexpr ToolItem kToolItems[] = {
    {"Load", "Load", "Open a setup file"},
    {"Save", "Save", "Save current DUT state to a file"},
    {"Control", "Control", "Shows the Control Window"},
    {"STControl", "ST Control", "Shows the Single Tone Control window"},
    {"Profiles", "Profiles", "Shows the Profile Window"},
    {"DRG", "DRG/PM", "Shows the DRG / Programable Modulus Window"},
    {"IOUD", "I\\O UD", "I/O Update"},
    {"Reset", "Reset", "Reset"},
    {"CommandLog", "Log", "Shows the Command Log: what the windows sent, as a script"},
    {"Help", "Help", "Help"},
};

// Toolbar keys that stand for a View item.
const std::map<std::string, std::string> kToolForms = {{"Control", "frmControl"},
                                                       {"STControl", "frmSTControl"},
                                                       {"Profiles", "frmProfile"},
                                                       {"DRG", "frmDRG"},
                                                       {"CommandLog", "frmCommandLog"}};

SetupFileHooks WindowHooks(mdiMain* main) {
  SetupFileHooks hooks;
  hooks.showBusy = [](const std::string& message) { ShowBusyWindow(message); };
  hooks.closeBusy = [] { CloseBusyWindow(); };
  hooks.progressInit = [](int min, int max, const std::string& text) { ProgressInit(min, max, text); };
  hooks.progressSetValue = [](int value) { ProgressSetValue(value); };
  hooks.progressReset = [] { ProgressReset(); };
  hooks.ioUpdateModeLoaded = [main](bool automatic) { main->SetIOUDImage(automatic); };
  return hooks;
}

}  // namespace

mdiMain::mdiMain(clsEZUSB& usb, const std::string& defFilePath) {
  gInstance = this;
  setObjectName("mdiMain");
  setWindowTitle(kAppTitle);
  setWindowIcon(Graphics::ToolIcon("App"));
  RegisterForm(this, "mdiMain");
  SetShowFormHandler([this](const std::string& name) { return ShowChildForm(name); });
  InstallEnterPressesButton();

  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName("mdiArea");
  mdiArea_->setBackground(QColor(0x80, 0x80, 0x80));
  // A child window larger than the area (a small screen, a large scale factor) stays reachable by scrolling.
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);

  evalBd_ = std::make_unique<cQD4107EvalBd>(usb, defFilePath);
  recorder_ = std::make_unique<CommandRecorder>();
  SetWindowRecorder(recorder_.get());
  // The board is reachable while the connection check says so.
  evalBd_->SetConnectedQuery([] { return G().gUSBConnected; });
  evalBd_->AddAfterResetListener([this] { OnAfterReset(); });

  BuildMenus();
  BuildToolbar();
  BuildStatusBar();
  UpdateViewActions();
  formListener_ = AddFormListener([this](const std::string& name, bool loaded) { OnFormLoaded(name, loaded); });

  tmrUSBCheck_ = new QTimer(this);
  tmrUSBCheck_->setObjectName("tmrUSBCheck");
  tmrUSBCheck_->setInterval(300);
  connect(tmrUSBCheck_, &QTimer::timeout, this, &mdiMain::tmrUSBCheck_Timer);
  tmrUSBCheck_->start();
  resize(1100, 760);
}

mdiMain::~mdiMain() {
  RemoveFormListener(formListener_);
  if (gInstance == this) SetShowFormHandler({});
  SetSharedProgressBar(nullptr);
  if (G().gEvalBd == evalBd_.get()) G().gEvalBd = nullptr;
  if (WindowRecorder() == recorder_.get()) SetWindowRecorder(nullptr);
  recorder_->Detach();
  if (gInstance == this) gInstance = nullptr;
}

mdiMain* mdiMain::Instance() { return gInstance; }

void mdiMain::ReleaseEvalBd() {
  if (G().gEvalBd == evalBd_.get()) G().gEvalBd = nullptr;
  recorder_->Detach();
  evalBd_.reset();
}

void mdiMain::StartRecording() {
  if (!evalBd_) return;
  RecordedSession session;
  if (G().gUSBConnected && G().gEZUSB) {
    clsEZUSB& usb = *G().gEZUSB;
    session.slot = UsbSlotOfDeviceName(usb.DriverName());
    session.simulated = usb.Backend().Simulated();
    session.device = usb.ShownName(usb.DriverName());
  }
  session.extClockMHz = evalBd_->ExternalClkFreq();
  recorder_->Attach(*evalBd_, session);
}

QAction* mdiMain::Action(const char* objectName, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(objectName);
  return action;
}

void mdiMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  file->addAction(Action("mnuLoadSetup", "&Load Setup..."));
  file->addAction(Action("mnuSaveSetup", "&Save Setup..."));
  file->addSeparator();
  file->addAction(Action("mnuOptions", "&Options..."));
  file->addSeparator();
  QAction* exit = Action("mnuExit", "E&xit");
  exit->setShortcut(QKeySequence("Ctrl+Q"));
  file->addAction(exit);

  QMenu* io = menuBar()->addMenu("I/O");
  io->setObjectName("mnuIO");
  io->addAction(Action("mnuSelectEvalBoard", "Select Eval &Board..."));

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mnuView");
  for (const ViewItem& item : kViewItems) {
    QAction* a = Action(item.action, item.text);
    a->setCheckable(true);
    view->addAction(a);
    viewActions_[item.form] = a;
    const std::string form = item.form;
    connect(a, &QAction::triggered, this, [this, form] { ShowChildForm(form); });
    if (std::string(item.form) == "frmDRG") view->addSeparator();
  }
  connect(view, &QMenu::aboutToShow, this, &mdiMain::UpdateViewActions);

  QMenu* help = menuBar()->addMenu("Help");
  help->setObjectName("mnuHelp");
  help->addAction(Action("mnuAbout", "About"));

  connect(findChild<QAction*>("mnuLoadSetup"), &QAction::triggered, this, &mdiMain::LoadSetupClick);
  connect(findChild<QAction*>("mnuSaveSetup"), &QAction::triggered, this, &mdiMain::SaveSetupClick);
  connect(findChild<QAction*>("mnuOptions"), &QAction::triggered, this, &mdiMain::OptionsClick);
  connect(exit, &QAction::triggered, this, &mdiMain::RequestExit);
  connect(findChild<QAction*>("mnuSelectEvalBoard"), &QAction::triggered, this, &mdiMain::SelectEvalBoardClick);
  connect(findChild<QAction*>("mnuAbout"), &QAction::triggered, this, &mdiMain::AboutClick);
}

void mdiMain::BuildToolbar() {
  QToolBar* bar = addToolBar("Toolbar");
  bar->setObjectName("tbrMain");
  bar->setMovable(false);
  bar->setIconSize(QSize(32, 32));
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (const ToolItem& item : kToolItems) {
    const std::string key = item.key;
    QAction* a = Action(("tbr" + key).c_str(), item.caption);
    a->setToolTip(item.tip);
    a->setProperty("key", item.key);
    a->setIcon(Graphics::ToolIcon(key == "IOUD" ? "AutoIOUD" : key));
    connect(a, &QAction::triggered, this, [this, key] { ToolbarClick(key); });
    if (key == "IOUD") {
      ioudAction_ = a;
      auto* menu = new QMenu(this);
      menu->setObjectName("mnuIOUDModes");
      QAction* autoMode = Action("tbrAIOUD", "Auto I/O Update");
      QAction* manMode = Action("tbrManIOUD", "Manual I/O Update");
      menu->addAction(autoMode);
      menu->addAction(manMode);
      autoMode->setProperty("key", "AIOUD");
      manMode->setProperty("key", "ManIOUD");
      connect(autoMode, &QAction::triggered, this, [this] { SetIOUpdateMode(true); });
      connect(manMode, &QAction::triggered, this, [this] { SetIOUpdateMode(false); });
      a->setMenu(menu);
    }
    bar->addAction(a);
    if (key == "IOUD") {
      ioudButton_ = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      if (ioudButton_) ioudButton_->setPopupMode(QToolButton::MenuButtonPopup);
    }
    if (key == "DRG" || key == "Reset") bar->addSeparator();
  }
}

void mdiMain::BuildStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setObjectName("sbStatus");

  auto* icons = new QWidget(sb);
  icons->setObjectName("fraUSBIcons");
  auto* stack = new QStackedLayout(icons);
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->setContentsMargins(0, 0, 0, 0);
  imgUSB_ = new QLabel(icons);
  imgUSB_->setObjectName("imgUSB");
  imgUSB_->setPixmap(Graphics::UsbImage(false));
  imgAttention_ = new QLabel(icons);
  imgAttention_->setObjectName("imgAttention");
  imgAttention_->setPixmap(Graphics::AttentionImage());
  imgAttention_->setVisible(false);
  stack->addWidget(imgUSB_);
  stack->addWidget(imgAttention_);
  icons->setFixedSize(22, 22);

  lblUSBStatus_ = new QLabel("Not Connected", sb);
  lblUSBStatus_->setObjectName("lblUSBStatus");
  lblUSBStatus_->setAutoFillBackground(true);
  lblUSBStatus_->setAlignment(Qt::AlignCenter);
  lblUSBStatus_->setMinimumWidth(170);
  lblUSBStatus_->setContentsMargins(8, 1, 8, 1);
  QFont f = lblUSBStatus_->font();
  f.setBold(true);
  lblUSBStatus_->setFont(f);
  SetStatusTips(kUsbTip);
  SetStatusColours(FromBGR(G().gLEDRedOn), FromBGR(G().gLEDRedOff));

  progress_ = new StatusProgressBar(sb);
  progress_->SetRange(0, 80);
  progress_->setFixedWidth(260);
  SetSharedProgressBar(progress_);

  sb->addWidget(icons);
  sb->addWidget(lblUSBStatus_);
  sb->addPermanentWidget(progress_);
}

void mdiMain::SetStatusColours(const QColor& text, const QColor& back) {
  QPalette pal = lblUSBStatus_->palette();
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Window, back);
  lblUSBStatus_->setPalette(pal);
}

QColor mdiMain::StatusTextColour() const { return lblUSBStatus_->palette().color(QPalette::WindowText); }
QColor mdiMain::StatusBackColour() const { return lblUSBStatus_->palette().color(QPalette::Window); }

void mdiMain::UpdateUSBStat() {
  if (G().gUSBConnected) {
    SetStatusColours(FromBGR(G().gLEDGreenOn), FromBGR(G().gLEDGreenOff));
    lblUSBStatus_->setText(
        QString::fromStdString(G().gEZUSB ? G().gEZUSB->ShownName(G().gEZUSB->DriverName()) : std::string()));
    imgUSB_->setPixmap(Graphics::UsbImage(true));
    imgAttention_->setVisible(false);
    SetStatusTips(kUsbTip);
  } else {
    SetStatusColours(FromBGR(G().gLEDRedOn), FromBGR(G().gLEDRedOff));
    ShowWhyNotConnected();
    imgUSB_->setPixmap(Graphics::UsbImage(false));
    imgAttention_->setVisible(true);
  }
}

std::string mdiMain::AccessProblem() const { return G().gEZUSB ? AccessProblemText(*G().gEZUSB) : std::string(); }

void mdiMain::ShowWhyNotConnected() {
  if (G().gBoardTakenBy != 0) {
    lblUSBStatus_->setText(QString("Taken by instance %1").arg(G().gBoardTakenBy));
    SetStatusTips(
        "<p>Another instance took the evaluation board over. Select a board (I/O &gt; Select Eval "
        "Board...) to go on.</p>");
    return;
  }
  // A board that is there but that this user may not open is named with its fix; the status line holds the short
  // form, the tooltip the whole line.
  accessProblem_ = AccessProblem();
  if (accessProblem_.empty()) {
    lblUSBStatus_->setText("Not Connected!");
    SetStatusTips(kUsbTip);
    return;
  }
  lblUSBStatus_->setText(QString::fromStdString(AccessProblemStatus(*G().gEZUSB)));
  SetStatusTips("<p>" + QString::fromStdString(accessProblem_).toHtmlEscaped() + "</p>");
}

void mdiMain::SetStatusTips(const QString& tip) {
  for (QWidget* w : std::initializer_list<QWidget*>{imgUSB_, imgAttention_, lblUSBStatus_}) w->setToolTip(tip);
}

void mdiMain::tmrUSBCheck_Timer() {
  const bool state = G().gEZUSB && G().gEZUSB->IsConnected();
  G().gUSBConnected = state;
  if (state && !usbConnectedLast_) UpdateUSBStat();
  if (!state) {
    // Also when the reason changes: a board without permission comes or goes while none is connected.
    if (usbConnectedLast_ || AccessProblem() != accessProblem_) UpdateUSBStat();
    if (StatusBackColour() != FromBGR(G().gLEDRedOff)) SetStatusColours(StatusTextColour(), FromBGR(G().gLEDRedOff));
    // The picture and the text blink in turn, one phase per tick.
    if (imgAttention_->isVisibleTo(imgAttention_->parentWidget())) {
      imgAttention_->setVisible(false);
      imgUSB_->setVisible(true);
      SetStatusColours(FromBGR(G().gLEDRedOn), StatusBackColour());
    } else {
      imgAttention_->setVisible(true);
      imgUSB_->setVisible(false);
      SetStatusColours(FromBGR(G().gLEDRedOff), StatusBackColour());
    }
  } else {
    // A board this copy has not brought up yet (one chosen while all were taken at start-up) is taken over first.
    if (G().gEZUSB->DriverName() != boardInUse_) {
      TakeOverBoard();
      UpdateUSBStat();
    }
    CheckBoardOwner();
    if (!G().gUSBConnected) {
      usbConnectedLast_ = false;
      return;
    }
    imgUSB_->setVisible(true);
    if (StatusBackColour() != FromBGR(G().gLEDGreenOff))
      SetStatusColours(StatusTextColour(), FromBGR(G().gLEDGreenOff));
  }
  usbConnectedLast_ = state;
}

void mdiMain::CheckBoardOwner() {
  clsEZUSB* usb = G().gEZUSB;
  if (!ownerReadable_ || !usb || !G().gUSBConnected) return;
  const std::string board = usb->DriverName();
  // The same still-owned check as every front end's board session.
  const std::optional<uint32_t> owner = TakenBy(*usb, usb->GetDeviceIndex(board), ownIdentity_);
  if (!owner) return;
  G().gBoardTakenBy = *owner;
  G().gUSBConnected = false;
  usb->ForgetSelection();
  const std::string line = "Evaluation board " + usb->ShownName(board) + " was taken by instance " +
                           std::to_string(*owner) + ": this copy writes to it no more";
  QFile log(QString::fromStdString(frmOptions::StartupLogPath()));
  if (log.open(QIODevice::Append)) log.write(QString::fromStdString(line + "\r\n").toUtf8());
  UpdateUSBStat();
}

void mdiMain::OnAfterReset() {
  if (!evalBd_) return;
  RestoreLinesAfterReset(*evalBd_);
  Routing().Refresh({Pane::Control, Pane::SingleTone, Pane::DRG, Pane::Profile, Pane::Debug, Pane::RegMapVals});
}

void mdiMain::SetIOUDImage(bool automatic) {
  ioudAuto_ = automatic;
  if (ioudAction_) ioudAction_->setIcon(Graphics::ToolIcon(automatic ? "AutoIOUD" : "ManIOUD"));
}

void mdiMain::SetIOUpdateMode(bool automatic) {
  SetIOUDImage(automatic);
  if (evalBd_) evalBd_->SetAutoIOUpdate(automatic);
}

void mdiMain::ToolbarClick(const std::string& key) {
  auto form = kToolForms.find(key);
  if (form != kToolForms.end()) {
    ShowChildForm(form->second);
  } else if (key == "Load") {
    LoadSetupClick();
  } else if (key == "Save") {
    SaveSetupClick();
  } else if (key == "IOUD") {
    WindowOp op("Toolbar: I/O Update");
    if (evalBd_) evalBd_->PulseIOUpdate();
  } else if (key == "Reset") {
    WindowOp op("Toolbar: Reset");
    if (evalBd_) evalBd_->PulseReset();
  } else if (key == "Help") {
    notifier().MsgBox("Help");
  }
}

QMdiSubWindow* mdiMain::AddChildWindow(QWidget* form) {
  QMdiSubWindow* sub = mdiArea_->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A layout first laid out while the form was a window of its own keeps a window's margins until something lays it
  // out again (a mode change, a resize): laid out now, the form has its final size before it shows.
  if (form->layout()) form->layout()->invalidate();
  // A window that sizes itself to its contents has a fixed border: no maximise button.
  if (form->layout() && form->layout()->sizeConstraint() == QLayout::SetFixedSize)
    sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
  sub->setWindowIcon(form->windowIcon().isNull() ? Graphics::ToolIcon("App") : form->windowIcon());
  return sub;
}

QMdiSubWindow* mdiMain::SubWindowOf(QWidget* form) {
  for (QWidget* w = form; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

QWidget* mdiMain::ShowChildForm(const std::string& name) {
  QWidget* form = FindForm(name);
  bool created = false;
  if (!form) {
    form = CreateForm(name);
    if (!form) return nullptr;
    if (!IsFormLoaded(name)) RegisterForm(form, name);
    AddChildWindow(form);
    created = true;
  }
  QMdiSubWindow* sub = SubWindowOf(form);
  QWidget* top = sub ? static_cast<QWidget*>(sub) : form;
  top->showNormal();
  form->show();
  if (created && sub) PlaceInside(sub, sub->pos());
  top->raise();
  if (sub) mdiArea_->setActiveSubWindow(sub);
  auto it = viewActions_.find(name);
  if (it != viewActions_.end()) it->second->setChecked(true);
  return form;
}

QRect mdiMain::VisibleAreaWith(const QMdiSubWindow* sub) const {
  QRect visible = mdiArea_->viewport()->rect();
  // The other windows may reach beyond the area, or this one be larger than it: the scroll bars that this brings
  // take their room from the visible part before the area has shown them.
  bool wide = sub->width() > visible.width();
  bool tall = sub->height() > visible.height();
  for (const QMdiSubWindow* other : mdiArea_->subWindowList()) {
    if (other == sub || !other->isVisible()) continue;
    wide = wide || other->geometry().left() < visible.left() || other->geometry().right() > visible.right();
    tall = tall || other->geometry().top() < visible.top() || other->geometry().bottom() > visible.bottom();
  }
  const int extent = mdiArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mdiArea_);
  if (tall && !mdiArea_->verticalScrollBar()->isVisible()) visible.setRight(visible.right() - extent);
  if (wide && !mdiArea_->horizontalScrollBar()->isVisible()) visible.setBottom(visible.bottom() - extent);
  return visible;
}

void mdiMain::PlaceInside(QMdiSubWindow* sub, QPoint wanted) {
  if (!sub) return;
  const QRect visible = VisibleAreaWith(sub);
  const QSize size = sub->frameGeometry().size();
  // Too large for the area: its top-left corner goes to the area's, the scroll bars reach the rest.
  const int x = std::max(visible.left(), std::min(wanted.x(), visible.right() + 1 - size.width()));
  const int y = std::max(visible.top(), std::min(wanted.y(), visible.bottom() + 1 - size.height()));
  sub->move(x, y);
}

void mdiMain::OnFormLoaded(const std::string& name, bool loaded) {
  auto it = viewActions_.find(name);
  if (it == viewActions_.end()) return;
  if (!loaded) {
    it->second->setChecked(false);
    return;
  }
  for (const ViewItem& item : kViewItems)
    if (name == item.form && item.checkOnLoad) it->second->setChecked(true);
}

void mdiMain::UpdateViewActions() {
  for (auto& [form, action] : viewActions_) action->setEnabled(HasFormCreator(form) || IsFormLoaded(form));
  for (const auto& [key, form] : kToolForms)
    if (auto* a = findChild<QAction*>(QString::fromStdString("tbr" + key)))
      a->setEnabled(HasFormCreator(form) || IsFormLoaded(form));
}

void mdiMain::LoadSetupClick() {
  DoEventsLoop(2);
  FileDialogRequest request{"Load Setup File", G().gLoadSavePath, {}, kSetupFilter, "stp"};
  std::optional<std::string> path = notifier().OpenFileDialog(request);
  DoEventsLoop(2);
  if (!path || path->empty()) return;
  if (evalBd_) {
    WindowOp op("File: Load Setup " + *path);
    LoadSetup(*evalBd_, *path, WindowHooks(this));
  }
  const std::string folder = PathOnly(*path);
  if (!folder.empty()) G().gLoadSavePath = folder;
  RefreshAllForms();
}

void mdiMain::SaveSetupClick() {
  FileDialogRequest request{"Save Setup File", G().gLoadSavePath, {}, kSetupFilter, "stp"};
  std::optional<std::string> path = notifier().SaveFileDialog(request);
  DoEventsLoop(2);
  if (!path || path->empty()) return;
  if (evalBd_) SaveSetup(*evalBd_, *path, WindowHooks(this));
  const std::string folder = PathOnly(*path);
  if (!folder.empty()) G().gLoadSavePath = folder;
  // With a board the save has read the chip into the maps: every window shows its maps again.
  RefreshAllForms();
}

void mdiMain::OptionsClick() {
  frmOptions options(this);
  options.exec();
}

void mdiMain::SelectEvalBoardClick() {
  const std::string before = G().gEZUSB ? G().gEZUSB->DriverName() : std::string();
  const std::string chosen =
      frmUSBSelect::ShowDialog("Select Evaluation Board", "Select the evaluation board to use from the list.");
  // A selection that failed half-way and was then cancelled has still switched the board.
  const std::string now = G().gEZUSB ? G().gEZUSB->DriverName() : std::string();
  if (chosen.empty() && now == before) return;
  BoardSelected();
}

void mdiMain::BoardSelected() {
  G().gBoardTakenBy = 0;
  G().gUSBConnected = G().gEZUSB && G().gEZUSB->IsConnected();
  if (G().gUSBConnected) TakeOverBoard();
  usbConnectedLast_ = G().gUSBConnected;
  UpdateUSBStat();
}

void mdiMain::TakeOverBoard() {
  // A command log that has recorded nothing yet names the board taken up now.
  if (recorder_->Attached() && recorder_->Ops().empty()) StartRecording();
  // The board gets the port set-up start-up gives the first one, and the maps learn what its chip holds.
  if (evalBd_) {
    WindowOp op("I/O: board " + G().gEZUSB->ShownName(G().gEZUSB->DriverName()) + " taken up");
    AdoptSelectedBoard(*evalBd_);
  }
  boardInUse_ = G().gEZUSB->DriverName();
  NoteOwnerReadable();
  RefreshAllForms();
}

void mdiMain::NoteOwnerReadable() {
  clsEZUSB& usb = *G().gEZUSB;
  const int index = usb.GetDeviceIndex(boardInUse_);
  ownerReadable_ = index >= 0 && FirmwareVersionNumber(usb.GetFirmWareVersion(index)) >= kHostIDFirmwareVersion;
  // The identity the board carries now is this copy's own: it has just claimed or selected it.
  RecordingNotifier quiet;
  ScopedNotifier scope(quiet);
  ownerReadable_ = ownerReadable_ && usb.GetHostID(index, ownIdentity_) == 1;
}

void mdiMain::NoteBoardInUse() {
  usbConnectedLast_ = G().gUSBConnected;
  if (!G().gUSBConnected || !G().gEZUSB) return;
  boardInUse_ = G().gEZUSB->DriverName();
  NoteOwnerReadable();
  UpdateUSBStat();
}

void mdiMain::AboutClick() {
  frmAbout about(this);
  about.exec();
}

void mdiMain::RequestExit() {
  if (exitHandler_)
    exitHandler_();
  else
    close();
}

void mdiMain::closeEvent(QCloseEvent* event) {
  // A close request from the window system leaves through the exit sequence; its own close request for this
  // window arrives while this one is running and is dropped by Qt, so this one is accepted.
  if (exitHandler_) exitHandler_();
  event->accept();
}
