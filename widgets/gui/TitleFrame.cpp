#include "widgets/gui/TitleFrame.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/gui/Colours.h"

namespace {
constexpr int kBorder = 2;  // pixels
}

TitleFrame::TitleFrame(const QString& caption, QWidget* parent)
    : QWidget(parent), title_(new QLabel(caption, this)), body_(new QWidget(this)) {
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  title_->setContentsMargins(6, 2, 6, 3);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  lay->setSpacing(0);
  lay->addWidget(title_);
  lay->addWidget(body_, 1);
  StyleTitle();
}

void TitleFrame::SetFrameRole(QPalette::ColorRole role) {
  role_ = role;
  StyleTitle();
  update();
}

void TitleFrame::SetTitleTone(const std::optional<QColor>& tone) {
  tone_ = tone;
  StyleTitle();
}

void TitleFrame::StyleTitle() {
  // The caption stands on the band: its background role is the band's colour, which a tone is made readable on.
  SetHandColours(title_, "title", [role = role_, tone = tone_](QPalette& p, const QPalette& inherited) {
    const QColor band = inherited.color(QPalette::Active, role);
    p.setColor(QPalette::Window, band);
    p.setColor(QPalette::WindowText,
               tone ? ReadableOn(*tone, band) : inherited.color(QPalette::Active, QPalette::HighlightedText));
  });
}

void TitleFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor colour = FrameColour();
  const QRect r = rect();
  p.fillRect(QRect(r.left(), r.top(), r.width(), title_->geometry().bottom() + 1), colour);
  p.fillRect(QRect(r.left(), r.top(), kBorder, r.height()), colour);
  p.fillRect(QRect(r.right() - kBorder + 1, r.top(), kBorder, r.height()), colour);
  p.fillRect(QRect(r.left(), r.bottom() - kBorder + 1, r.width(), kBorder), colour);
}
