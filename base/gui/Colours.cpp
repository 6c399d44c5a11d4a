#include "base/gui/Colours.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

// Whether white stands out more from `c` than black does.
bool IsDark(const QColor& c) {
  const double l = Luminance(c);
  return 1.05 / (l + 0.05) > (l + 0.05) / 0.05;
}

QColor WithLightness(float hue, float saturation, double lightness) {
  return QColor::fromHslF(std::max(hue, 0.0f), saturation, static_cast<float>(lightness)).toRgb();
}

// The palette `w` has without colours of its own: its parent's, over the application's for its class.
QPalette Inherited(const QWidget* w) {
  const QPalette app = QApplication::palette(w);
  if (w->isWindow() || !w->parentWidget()) return app;
  return w->parentWidget()->palette().resolve(app);
}

// The steps of one widget, run again whenever the palette it inherits changes. A child of the widget, so it goes
// with it.
class HandColours : public QObject {
 public:
  static HandColours* Of(QWidget* w, bool create) {
    for (QObject* child : w->children())
      if (auto* h = dynamic_cast<HandColours*>(child)) return h;
    return create ? new HandColours(w) : nullptr;
  }

  void Set(const std::string& kind, PaletteStep step) {
    Erase(kind);
    steps_.emplace_back(kind, std::move(step));
    Apply();
  }
  void Clear(const std::string& kind) {
    Erase(kind);
    Apply();
  }
  void ClearAll() {
    steps_.clear();
    Apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Setting the palette here sends the widget a palette change of its own; only one from outside runs the steps.
    if (watched == widget_ && event->type() == QEvent::PaletteChange && !applying_) Apply();
    return false;
  }

 private:
  explicit HandColours(QWidget* w) : QObject(w), widget_(w) { w->installEventFilter(this); }

  void Erase(const std::string& kind) {
    std::erase_if(steps_, [&](const auto& s) { return s.first == kind; });
  }

  void Apply() {
    const QPalette inherited = Inherited(widget_);
    QPalette p = inherited;
    p.setResolveMask(0);  // only the roles the steps set are the widget's own; the rest keeps following the parent
    for (const auto& [kind, step] : steps_) step(p, inherited);
    applying_ = true;
    widget_->setPalette(p);
    applying_ = false;
  }

  QWidget* widget_;
  std::vector<std::pair<std::string, PaletteStep>> steps_;
  bool applying_ = false;
};

}  // namespace

QColor FromBGR(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& tone, const QColor& background, double least) {
  if (ContrastRatio(tone, background) >= least) return tone;
  const bool lighter = IsDark(background);
  float hue = 0, saturation = 0, lightness = 0;
  tone.toHsl().getHslF(&hue, &saturation, &lightness);
  // Lightness `fails` is too close to the background, `passes` (white or black at first) is far enough: halve the
  // gap down to what one step of a colour channel can tell.
  double fails = lightness;
  double passes = lighter ? 1.0 : 0.0;
  while (std::abs(passes - fails) > 1.0 / 512) {
    const double mid = (fails + passes) / 2;
    (ContrastRatio(WithLightness(hue, saturation, mid), background) >= least ? passes : fails) = mid;
  }
  return WithLightness(hue, saturation, passes);
}

bool WantsDarkChart(const QPalette& window) { return window.color(QPalette::Window).lightness() < 128; }

QColor TintFor(const QColor& tint, const QColor& window) {
  if (!IsDark(window)) return tint;
  float hue = 0, saturation = 0, lightness = 0;
  tint.toHsl().getHslF(&hue, &saturation, &lightness);
  return WithLightness(hue, saturation, 1.0 - lightness);
}

void SetHandColours(QWidget* w, const std::string& kind, PaletteStep step) {
  if (w) HandColours::Of(w, true)->Set(kind, std::move(step));
}

void ClearHandColours(QWidget* w, const std::string& kind) {
  if (HandColours* h = w ? HandColours::Of(w, false) : nullptr) h->Clear(kind);
}

void ClearHandColours(QWidget* w) {
  if (!w) return;
  if (HandColours* h = HandColours::Of(w, false))
    h->ClearAll();
  else
    w->setPalette(QPalette());  // inherit every role again
}

void SetTextTone(QWidget* w, const std::optional<QColor>& tone, std::optional<QPalette::ColorRole> background) {
  if (!w) return;
  if (!tone) {
    ClearHandColours(w, "tone");
    return;
  }
  const QPalette::ColorRole behind = background.value_or(w->backgroundRole());
  SetHandColours(w, "tone", [colour = *tone, behind](QPalette& p, const QPalette&) {
    const QColor text = ReadableOn(colour, p.color(behind));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
  });
}
