#include "shell/frmOptions.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "regmap/TextUtil.h"
#include "widgets/gui/EntryField.h"

std::function<bool(const std::string&)> gOpenTextFile = [](const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
};

std::string frmOptions::StartupLogPath() { return G().gUserDataPath + "/startup.log"; }

bool frmOptions::IntervalTextValid(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok && v >= 0 && v <= 65535;
}

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  sstOptTabs_ = new QTabWidget(this);
  sstOptTabs_->setObjectName("sstOptTabs");
  auto* general = new QWidget;
  general->setObjectName("fraGeneral");
  auto* logGroup = new QGroupBox(" Startup Log File", general);
  logGroup->setObjectName("sfStartupLog");
  cmdEditStartupLog_ = new QPushButton("View Startup Log", logGroup);
  cmdEditStartupLog_->setObjectName("cmdEditStartupLog");
  cmdEditStartupLog_->setToolTip("Opens the startup log file in notepad");
  cmdEditStartupLog_->setEnabled(QFileInfo::exists(QString::fromStdString(StartupLogPath())));
  auto* logLayout = new QHBoxLayout(logGroup);
  logLayout->addWidget(cmdEditStartupLog_);
  logLayout->addStretch();
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(logGroup);
  generalLayout->addStretch();
  sstOptTabs_->addTab(general, "General");

  // Outside the visible area: a hidden page of controls that the dialog still keeps in step.
  auto* hidden = new QWidget(this);
  hidden->setObjectName("fraPolling");
  hidden->hide();
  chkEnableStatusPolling_ = new QCheckBox("Enable Status Polling", hidden);
  chkEnableStatusPolling_->setObjectName("chkEnableStatusPolling");
  chkEnableStatusPolling_->setToolTip("Polls the DUT periodically, reading the current PLL Lock bit.");
  chkEnableStatusPolling_->setChecked(G().gStatusPolling != 0);
  txtPollingRate_ = new QLineEdit(QString::number(G().gPollingInterval), hidden);
  txtPollingRate_->setObjectName("txtPollingRate");
  // Only digits and editing keys reach the interval box.
  EntryFilter::Attach(txtPollingRate_, {KeyFilterSigned, KeyFilterNoSign, KeyFilterNoSpace});
  lblErr0_ = new QLabel("*", hidden);
  lblErr0_->setObjectName("lblErr0");
  QFont bold = lblErr0_->font();
  bold.setBold(true);
  lblErr0_->setFont(bold);
  SetTextTone(lblErr0_, QColor(255, 0, 0));
  lblErr0_->setVisible(false);
  auto* hiddenLayout = new QHBoxLayout(hidden);
  hiddenLayout->addWidget(chkEnableStatusPolling_);
  hiddenLayout->addWidget(new QLabel("Status Polling Interval:", hidden));
  hiddenLayout->addWidget(txtPollingRate_);
  hiddenLayout->addWidget(lblErr0_);
  hiddenLayout->addWidget(new QLabel("ms", hidden));

  auto* cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  auto* cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sstOptTabs_);
  layout->addLayout(buttons);
  setFixedSize(380, 220);

  connect(txtPollingRate_, &QLineEdit::textChanged, this, &frmOptions::OnIntervalChanged);
  connect(cmdOK, &QPushButton::clicked, this, &frmOptions::OnOK);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdEditStartupLog_, &QPushButton::clicked, this, &frmOptions::OnEditStartupLog);

  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void frmOptions::OnIntervalChanged(const QString& text) { lblErr0_->setVisible(!IntervalTextValid(text)); }

void frmOptions::OnOK() {
  if (!IntervalTextValid(txtPollingRate_->text()))
    notifier().MsgBox("Invalid Polling Interval!", "Error!", MsgIcon::Warning);
  else
    G().gPollingInterval = txtPollingRate_->text().trimmed().toInt();
  G().gStatusPolling = chkEnableStatusPolling_->isChecked() ? 1 : 0;
  accept();
}

void frmOptions::OnEditStartupLog() {
  if (gOpenTextFile && gOpenTextFile(StartupLogPath())) return;
  // Nothing on this desktop opens text files: at least say where the log is.
  notifier().MsgBox(
      "The startup log could not be opened: no program is set up to show text files.\r\n\r\n"
      "The log is the file\r\n" +
          StartupLogPath(),
      "View Startup Log", MsgIcon::Information);
}
