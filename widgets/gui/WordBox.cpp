#include "widgets/gui/WordBox.h"

#include <QLineEdit>
#include <cstring>

QLineEdit* MakeWordBox(QWidget* parent, const QString& name, const WordBoxSpec& spec) {
  auto* b = new QLineEdit(spec.text, parent);
  b->setObjectName(name);
  if (!spec.tip.isEmpty()) b->setToolTip(spec.tip);
  if (spec.maxLength > 0) b->setMaxLength(spec.maxLength);
  b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (spec.widthChars > 0)
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QString(spec.widthChars, '0')) + spec.widthPad);
  return b;
}

bool OnlyCharsOf(const QString& text, const char* set) {
  for (QChar c : text)
    if (c.unicode() > 127 || !std::strchr(set, c.toLatin1())) return false;
  return true;
}
