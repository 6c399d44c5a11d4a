#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <optional>

class QLabel;

// A framed group whose caption stands in a title band across its top, like a small window's title bar: band and
// border are drawn in one palette colour that the owner chooses (SetFrameRole), the caption is a label the owner may
// recaption and recolour (SetTitleTone). The owner lays its controls out on Body(). Colours are read from the
// palette as it is, so they follow a switch between a light and a dark desktop.
class TitleFrame : public QWidget {
  Q_OBJECT
 public:
  TitleFrame(const QString& caption, QWidget* parent = nullptr);

  QLabel* Title() const { return title_; }
  QWidget* Body() const { return body_; }
  // The colour band and border are drawn in now.
  QColor FrameColour() const { return palette().color(QPalette::Active, role_); }
  // Band and border in the palette's `role` colour (active group), redrawn.
  void SetFrameRole(QPalette::ColorRole role);
  // The caption in the palette's highlighted-text colour (no tone), or in the hue `tone` made readable on the band.
  void SetTitleTone(const std::optional<QColor>& tone);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void StyleTitle();

  QLabel* title_;
  QWidget* body_;
  QPalette::ColorRole role_ = QPalette::Dark;
  std::optional<QColor> tone_;
};
