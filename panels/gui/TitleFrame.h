#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A framed group whose caption stands in a title band across its top, like a small window's title bar: band and
// border are drawn in one colour that the owner sets (SetFrameColour), the caption is a label the owner may
// recaption and recolour. The owner lays its controls out on Body().
class TitleFrame : public QWidget {
  Q_OBJECT
 public:
  TitleFrame(const QString& caption, QWidget* parent = nullptr);

  QLabel* Title() const { return title_; }
  QWidget* Body() const { return body_; }
  QColor FrameColour() const { return colour_; }
  // Sets the colour of band and border and redraws.
  void SetFrameColour(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QWidget* body_;
  QColor colour_;
};
