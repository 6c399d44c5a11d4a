#include "shell/gui/QtNotifier.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "base/Globals.h"

namespace {

QMessageBox::Icon ToQt(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::Warning:
      return QMessageBox::Warning;
    case MsgIcon::Critical:
      return QMessageBox::Critical;
    case MsgIcon::Question:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons ToQt(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    default:
      return QMessageBox::Ok;
  }
}

MsgResult FromQt(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    case QMessageBox::Retry:
      return MsgResult::Retry;
    case QMessageBox::Abort:
      return MsgResult::Abort;
    case QMessageBox::Ignore:
      return MsgResult::Ignore;
    default:
      return MsgResult::Ok;
  }
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
  QString folder = QString::fromStdString(request.folder);
  // The dialog takes a folder that does not exist (no ~/Documents on this machine) for a file name to propose, and
  // Enter would write beside it under that name: start in the home folder instead.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title), folder,
                     QString::fromStdString(request.filter));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

MsgResult QtNotifier::MsgBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
  QMessageBox box(ToQt(icon), QString::fromStdString(title.empty() ? std::string(kAppTitle) : title),
                  QString::fromStdString(text), ToQt(buttons), QApplication::activeWindow());
  return FromQt(box.exec());
}

void QtNotifier::PlaySysSound(const std::string&) {
  if (G().gSoundAvailable) QApplication::beep();
}

std::optional<std::string> QtNotifier::OpenFileDialog(const FileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtNotifier::SaveFileDialog(const FileDialogRequest& request) {
  return RunFileDialog(request, QFileDialog::AcceptSave);
}
