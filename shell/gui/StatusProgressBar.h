#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

// The status bar's shared progress bar: a bar from the minimum to the value in the highlight colour, with the caption
// text centred over it, on a background colour of its own (the palette's button-face colour, as it is when drawn,
// unless changed).
class StatusProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit StatusProgressBar(QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Value() const { return value_; }
  QString Text() const { return text_; }
  QColor Background() const { return background_.value_or(palette().color(QPalette::Button)); }

  // A maximum below the minimum is taken as equal to it.
  void SetRange(int min, int max);
  // Clamped to the range.
  void SetValue(int value);
  void SetText(const QString& text);
  // No colour: the button-face colour again.
  void SetBackground(const std::optional<QColor>& colour);

  QSize sizeHint() const override { return {220, 18}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int min_ = 0;
  int max_ = 80;
  int value_ = 0;
  QString text_;
  std::optional<QColor> background_;
};

// The helpers that drive the main window's bar (nothing happens while no main window has one).
// Sets the range and caption and puts the value at the minimum.
void ProgressInit(int min, int max, const std::string& text);
void ProgressSetValue(int value);
// Empties the caption, restores the button-face background and puts the value at the minimum.
void ProgressReset();
// The bar the helpers drive (the main window installs its own; nullptr removes it).
void SetSharedProgressBar(StatusProgressBar* bar);
StatusProgressBar* SharedProgressBar();
