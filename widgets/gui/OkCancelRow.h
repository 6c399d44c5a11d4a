#pragma once

#include <QMetaObject>
#include <QObject>

class QDialog;
class QFrame;
class QHBoxLayout;
class QPushButton;

// The OK/Cancel row of the word editors: "OK" (objectName OKButton) and "Cancel" (CancelButton) at the right edge,
// neither a default button: Enter presses the one that has the focus (widgets/gui/ButtonKeys.h). OK sets the editor's
// result true and accepts the dialog, Cancel sets it false and rejects it. With a highlight, the thick frame
// shpOKHilight is drawn round OK while OK does not have the focus, so the user sees where Enter will not go.
class OkCancelRow : public QObject {
  Q_OBJECT
 public:
  // Builds the buttons on `dialog`; `result` (the editor's Result, must outlive the row) receives the choice.
  OkCancelRow(QDialog* dialog, const QString& okText, bool withHilight, bool* result);
  ~OkCancelRow() override;

  // The row to add to the dialog's layout (owned by whoever adds it).
  QHBoxLayout* Layout() const { return layout_; }
  QPushButton* OK() const { return ok_; }
  QPushButton* Cancel() const { return cancel_; }
  QFrame* Hilight() const { return hilight_; }  // nullptr without a highlight

  // Places the highlight round OK and shows it unless OK has the focus (after the dialog is shown or resized).
  void UpdateHilight();

 private:
  QPushButton* ok_;
  QPushButton* cancel_;
  QFrame* hilight_ = nullptr;
  QHBoxLayout* layout_;
  QMetaObject::Connection focusWatch_;
};
