#include "widgets/gui/OkCancelRow.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

#include "widgets/gui/ButtonKeys.h"

OkCancelRow::OkCancelRow(QDialog* dialog, const QString& okText, bool withHilight, bool* result) : QObject(dialog) {
  InstallEnterPressesButton();
  ok_ = new QPushButton(okText, dialog);
  ok_->setObjectName("OKButton");
  cancel_ = new QPushButton("Cancel", dialog);
  cancel_->setObjectName("CancelButton");
  for (auto* b : {ok_, cancel_}) b->setAutoDefault(false);
  layout_ = new QHBoxLayout;
  layout_->addStretch(1);
  layout_->addWidget(ok_);
  layout_->addWidget(cancel_);

  connect(ok_, &QPushButton::clicked, dialog, [dialog, result] {
    *result = true;
    dialog->accept();
  });
  connect(cancel_, &QPushButton::clicked, dialog, [dialog, result] {
    *result = false;
    dialog->reject();
  });
  if (!withHilight) return;
  hilight_ = new QFrame(dialog);
  hilight_->setObjectName("shpOKHilight");
  hilight_->setFrameShape(QFrame::Box);
  hilight_->setLineWidth(2);
  hilight_->setAttribute(Qt::WA_TransparentForMouseEvents);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &OkCancelRow::UpdateHilight);
}

// The focus moves while the dialog's children go away; the highlight must not follow it then.
OkCancelRow::~OkCancelRow() { disconnect(focusWatch_); }

void OkCancelRow::UpdateHilight() {
  if (!hilight_) return;
  hilight_->setGeometry(ok_->geometry().adjusted(-3, -3, 3, 3));
  hilight_->raise();
  hilight_->setVisible(!ok_->hasFocus());
}
