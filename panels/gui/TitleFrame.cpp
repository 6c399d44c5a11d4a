#include "panels/gui/TitleFrame.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBorder = 2;  // pixels
}

TitleFrame::TitleFrame(const QString& caption, QWidget* parent)
    : QWidget(parent), title_(new QLabel(caption, this)), body_(new QWidget(this)), colour_(Qt::gray) {
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  title_->setContentsMargins(6, 2, 6, 3);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  lay->setSpacing(0);
  lay->addWidget(title_);
  lay->addWidget(body_, 1);
}

void TitleFrame::SetFrameColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void TitleFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(QRect(r.left(), r.top(), r.width(), title_->geometry().bottom() + 1), colour_);
  p.fillRect(QRect(r.left(), r.top(), kBorder, r.height()), colour_);
  p.fillRect(QRect(r.right() - kBorder + 1, r.top(), kBorder, r.height()), colour_);
  p.fillRect(QRect(r.left(), r.bottom() - kBorder + 1, r.width(), kBorder), colour_);
}
