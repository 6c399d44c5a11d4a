#include "shell/frmCommandLog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "base/FileText.h"
#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "regmap/Utility.h"
#include "shell/gui/FixedPitchFont.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

// In the order of ScriptLanguage.
constexpr ScriptLanguage kLanguages[] = {ScriptLanguage::Python, ScriptLanguage::Scpi, ScriptLanguage::Shell};
constexpr const char* kLanguageNames[] = {"Python (qd4107)", "SCPI (qd4107d)", "Shell (qd4107ctl)"};
constexpr const char* kFilters[] = {"Python Scripts (*.py)", "SCPI Command Files (*.scpi)", "Shell Scripts (*.sh)"};

int IndexOf(ScriptLanguage l) {
  for (int i = 0; i < 3; ++i)
    if (kLanguages[i] == l) return i;
  return 0;
}

}  // namespace

frmCommandLog::frmCommandLog(QWidget* parent) : QWidget(parent) {
  setObjectName("frmCommandLog");
  setWindowTitle("Command Log");

  lblLanguage = new QLabel("Language:", this);
  lblLanguage->setObjectName("lblLanguage");
  cmbLanguage = new QComboBox(this);
  cmbLanguage->setObjectName("cmbLanguage");
  for (const char* name : kLanguageNames) cmbLanguage->addItem(name);
  lblLanguage->setBuddy(cmbLanguage);
  chkPause = new QCheckBox("Pause recording", this);
  chkPause->setObjectName("chkPause");
  chkPause->setToolTip("While checked, what the windows send is not recorded");

  txtLog = new QPlainTextEdit(this);
  txtLog->setObjectName("txtLog");
  txtLog->setReadOnly(true);
  txtLog->setUndoRedoEnabled(false);  // text the program writes: no edit to undo, and no history growing with it
  txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtLog->setFont(FixedPitchFont());
  // Room for the script's longest comment lines without scrolling, on a screen that has it.
  const QFontMetrics fm(txtLog->font());
  txtLog->setMinimumSize(fm.horizontalAdvance(QString(40, '0')), fm.lineSpacing() * 6);

  cmdCopy = new QPushButton("Copy", this);
  cmdCopy->setObjectName("cmdCopy");
  cmdCopy->setToolTip("Copies the whole script to the clipboard");
  cmdClear = new QPushButton("Clear", this);
  cmdClear->setObjectName("cmdClear");
  cmdClear->setToolTip("Forgets the operations recorded so far (a -RECORD file keeps them)");
  cmdSaveAs = new QPushButton("Save As...", this);
  cmdSaveAs->setObjectName("cmdSaveAs");
  cmdSaveAs->setToolTip("Writes the script to a file: .py, .scpi or .sh");

  auto* top = new QHBoxLayout;
  top->addWidget(lblLanguage);
  top->addWidget(cmbLanguage);
  top->addStretch(1);
  top->addWidget(chkPause);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdCopy);
  buttons->addWidget(cmdClear);
  buttons->addWidget(cmdSaveAs);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(txtLog, 1);
  lay->addLayout(buttons);

  connect(cmbLanguage, &QComboBox::currentIndexChanged, this, &frmCommandLog::cmbLanguage_Click);
  connect(cmdCopy, &QPushButton::clicked, this, &frmCommandLog::cmdCopy_Click);
  connect(cmdClear, &QPushButton::clicked, this, &frmCommandLog::cmdClear_Click);
  connect(cmdSaveAs, &QPushButton::clicked, this, &frmCommandLog::cmdSaveAs_Click);
  connect(chkPause, &QCheckBox::toggled, this, &frmCommandLog::chkPause_Click);

  if (CommandRecorder* r = WindowRecorder()) {
    chkPause->setChecked(r->Paused());
    listener_ = r->AddListener([this](const RecordedOp& op) { OnRecorded(op); });
  }
  RegisterForm(this, "frmCommandLog", [this] { RefreshFormVals(); });
  RefreshFormVals();
}

frmCommandLog::~frmCommandLog() {
  if (CommandRecorder* r = WindowRecorder()) r->RemoveListener(listener_);
}

QSize frmCommandLog::sizeHint() const {
  const QFontMetrics fm(txtLog->font());
  const QSize text(fm.horizontalAdvance(QString(112, '0')), fm.lineSpacing() * 28);
  return QWidget::sizeHint().expandedTo(text + QSize(40, 100));
}

ScriptLanguage frmCommandLog::Language() const { return kLanguages[std::max(0, cmbLanguage->currentIndex())]; }

std::string frmCommandLog::Text() const { return txtLog->toPlainText().toStdString(); }

namespace {
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
}  // namespace

void frmCommandLog::RefreshFormVals() {
  const CommandRecorder* r = WindowRecorder();
  opLines_.clear();
  if (!r) {
    txtLog->clear();
    headerLines_ = 0;
    return;
  }
  // As ScriptText writes it, counting the lines of each part, so that parts can go again without a redraw.
  std::string text = ScriptHeader(Language(), r->Session());
  headerLines_ = Lines(text);
  clockMHz_ = r->Session().extClockMHz;
  for (const RecordedOp& op : r->Ops()) {
    const std::string lines = ScriptOperation(Language(), op, clockMHz_);
    opLines_.push_back(Lines(lines));
    text += lines;
  }
  txtLog->setPlainText(QString::fromStdString(text));
  dropped_ = r->Session().dropped;
  txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
}

void frmCommandLog::DropShown(long count) {
  QTextDocument* doc = txtLog->document();
  QTextCursor c(doc);
  int lines = 0;
  for (long i = 0; i < count; ++i) {
    lines += opLines_.front();
    opLines_.pop_front();
  }
  c.setPosition(doc->findBlockByNumber(headerLines_).position());
  c.setPosition(doc->findBlockByNumber(headerLines_ + lines).position(), QTextCursor::KeepAnchor);
  c.removeSelectedText();
  // The header says how many are missing, and starts at the clock the first operation kept found.
  const std::string header = ScriptHeader(Language(), WindowRecorder()->Session());
  c.setPosition(0);
  c.setPosition(doc->findBlockByNumber(headerLines_).position(), QTextCursor::KeepAnchor);
  c.insertText(QString::fromStdString(header));
  headerLines_ = Lines(header);
  dropped_ += count;
}

void frmCommandLog::OnRecorded(const RecordedOp& op) {
  const CommandRecorder* r = WindowRecorder();
  const long dropped = r ? r->Session().dropped - dropped_ : 0;
  if (!r || dropped < 0 || dropped >= static_cast<long>(opLines_.size()) + 1) {
    RefreshFormVals();
    return;
  }
  QScrollBar* bar = txtLog->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  if (dropped > 0) DropShown(dropped);
  // Added at the end as it is, so that the text stays the script ScriptText writes.
  const std::string lines = ScriptOperation(Language(), op, clockMHz_);
  opLines_.push_back(Lines(lines));
  QTextCursor end(txtLog->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(lines));
  if (atEnd) bar->setValue(bar->maximum());
}

void frmCommandLog::cmbLanguage_Click() { RefreshFormVals(); }

void frmCommandLog::cmdCopy_Click() { QGuiApplication::clipboard()->setText(txtLog->toPlainText()); }

void frmCommandLog::cmdClear_Click() {
  if (CommandRecorder* r = WindowRecorder()) r->Clear();
  RefreshFormVals();
}

void frmCommandLog::chkPause_Click() {
  if (CommandRecorder* r = WindowRecorder()) r->SetPaused(chkPause->isChecked());
}

void frmCommandLog::cmdSaveAs_Click() {
  const CommandRecorder* r = WindowRecorder();
  const int shown = IndexOf(Language());
  // The shown language's filter first: it is the one the dialog starts with.
  std::string filter = kFilters[shown];
  for (int i = 0; i < 3; ++i)
    if (i != shown) filter += std::string(";;") + kFilters[i];
  filter += ";;All Files (*)";
  const std::string suffix = std::string(ExtensionOf(Language())).substr(1);
  FileDialogRequest request{"Save Command Log", G().gLoadSavePath, "session." + suffix, filter, suffix};
  const std::optional<std::string> path = notifier().SaveFileDialog(request);
  if (!path || path->empty() || !r) return;
  const ScriptLanguage language = LanguageOfPath(*path).value_or(Language());
  std::string problem;
  const mode_t mode = language == ScriptLanguage::Scpi ? 0666 : 0777;
  if (!ReplaceFileSafely(*path, ScriptText(language, r->Session(), r->Ops()), problem, mode)) {
    notifier().MsgBox("The command log could not be saved to " + *path + ":\r\n" + problem, "Save As",
                      MsgIcon::Warning);
    return;
  }
  const std::string folder = PathOnly(*path);
  if (!folder.empty()) G().gLoadSavePath = folder;
}
