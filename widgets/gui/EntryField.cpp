#include "widgets/gui/EntryField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QToolTip>

#include "chip/NumberText.h"
#include "widgets/gui/ButtonKeys.h"

namespace {
// The commits running now, innermost last (a commit may open a message box that makes another box commit).
std::vector<const EntryFilter*>& Running() {
  static std::vector<const EntryFilter*> running;
  return running;
}
}  // namespace

EntryFilter::EntryFilter(QLineEdit* box) : QObject(box), box_(box) {
  box->installEventFilter(this);
  InstallEnterPressesButton();
}

EntryFilter* EntryFilter::Attach(QLineEdit* box, std::vector<KeyFilter> chain) {
  auto* f = Of(box);
  if (!f) f = new EntryFilter(box);
  f->SetChain(std::move(chain));
  return f;
}

EntryFilter* EntryFilter::Of(const QLineEdit* box) {
  return box ? box->findChild<EntryFilter*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int EntryFilter::Filter(int code) const {
  for (const auto& f : chain_) {
    if (code == 0) return 0;
    code = f(code);
  }
  if (code != 0 && rule_) code = rule_(*box_, code);
  return code;
}

void EntryFilter::Commit(CommitCause cause) {
  if (committing_) return;
  committing_ = true;
  cause_ = cause;
  Running().push_back(this);
  emit Committed();
  std::erase(Running(), this);
  cause_ = CommitCause::Program;
  committing_ = false;
}

std::optional<CommitCause> EntryFilter::RunningCommit() {
  if (Running().empty()) return std::nullopt;
  return Running().back()->Cause();
}

void EntryFilter::OnSeparatorKey(int code) {
  const int other = code == '.' ? ',' : '.';
  for (int tried : {code, other}) {
    const int out = Filter(tried);
    if (out == 0) continue;
    if (maxLength_ > 0 && box_->text().size() - box_->selectedText().size() >= maxLength_) return;
    box_->insert(QString(QChar(out)));
    return;
  }
  // Refused both ways: say so where the user looks, instead of dropping the key without a trace.
  QString rest = box_->text();
  if (box_->hasSelectedText()) rest.remove(box_->selectionStart(), box_->selectedText().size());
  const QString why = rest.contains('.') || rest.contains(',')
                          ? QStringLiteral("The value already has its decimal separator.")
                          : QStringLiteral("This box takes whole numbers only.");
  QToolTip::showText(box_->mapToGlobal(QPoint(0, box_->height())), why, box_);
}

bool EntryFilter::OnKey(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Commit(CommitCause::Enter);
    return true;  // swallowed
  }
  const QString text = e->text();
  const int code = text.isEmpty() ? 0 : text.at(0).unicode();
  if (otherKey_) otherKey_(*box_, code);
  // Editing and navigation keys carry no printable text (or a control code) and pass every filter.
  if (text.isEmpty() || code < 32 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
  if (code > 255) return true;
  if (code == '.' || code == ',') {
    OnSeparatorKey(code);
    return true;
  }
  const int out = Filter(code);
  if (out == 0) return true;
  if (maxLength_ > 0 && box_->text().size() - box_->selectedText().size() >= maxLength_) return true;
  if (out != code) {
    box_->insert(QString(QChar(out)));
    return true;
  }
  return false;
}

bool EntryFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      ++keysSinceFocusIn_;
      return OnKey(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      box_->selectAll();
      keysSinceFocusIn_ = 0;
      // A mouse click that brought the focus places the caret after this event; select again afterwards, unless
      // the user has begun to type meanwhile (keys typed ahead after Tab would be replaced).
      QTimer::singleShot(0, this, [this] {
        if (box_->hasFocus() && keysSinceFocusIn_ == 0) box_->selectAll();
      });
      return false;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (commitOnFocusOut_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        Commit(CommitCause::FocusOut);
      return false;
    }
    default:
      return false;
  }
}

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent), entry_(EntryFilter::Attach(this)) {}

void ValueBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  emit DoubleClicked();
}

bool FocusAfterEnter(QWidget* target) {
  if (!target || EntryFilter::RunningCommit() != CommitCause::Enter) return false;
  // Enter is a keyboard action: the target draws its focus as after Tab.
  target->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

bool KeepFocusAfterEnter(QWidget* box) {
  if (!FocusAfterEnter(box)) return false;
  // A message box shown by the commit hands the focus back only after it has gone.
  QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
  return true;
}

UnsignedText ReadUnsigned(const QString& text, double& value) {
  double v = 0;
  if (!ParseNumber(text.toStdString(), v)) return UnsignedText::NotANumber;
  value = v;
  // "-0" is no negative number: nothing to clip.
  return v < 0 ? UnsignedText::Negative : UnsignedText::Number;
}

int SeparatorPos(const QString& text, int sep) { return text.indexOf(QChar(sep)) + 1; }

int RefuseSecondSeparator(const QLineEdit& box, int code, int sep) {
  if (code != sep) return code;
  if (!box.text().contains(QChar(sep))) return code;
  return box.selectedText().contains(QChar(sep)) ? code : 0;
}

void StopEntryCommits(QWidget* window) {
  for (auto* f : window->findChildren<EntryFilter*>()) {
    f->SetCommitOnFocusOut(false);
    f->disconnect();
  }
}
