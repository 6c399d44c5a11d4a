#include "shell/gui/Graphics.h"

#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

#include "base/Globals.h"
#include "base/gui/Colours.h"

namespace Graphics {
namespace {

constexpr int kToolSize = 32;

// The status pictures stand on the window colour, light or dark: outlines and symbols in colours of middle
// lightness stand out from both.
const QColor kOutline(128, 128, 128);
const QColor kUsbConnected(40, 150, 60);
const QColor kUsbDisconnected(128, 128, 128);
const QColor kUsbCross(255, 60, 60);

QPixmap Canvas(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  paint(p);
  return pm;
}

void Arrow(QPainter& p, bool down, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (down)
    p.drawPolygon(QPolygonF({QPointF(13, 14), QPointF(19, 14), QPointF(19, 20), QPointF(23, 20), QPointF(16, 28),
                             QPointF(9, 20), QPointF(13, 20)}));
  else
    p.drawPolygon(QPolygonF({QPointF(16, 12), QPointF(23, 20), QPointF(19, 20), QPointF(19, 28), QPointF(13, 28),
                             QPointF(13, 20), QPointF(9, 20)}));
}

void Window(QPainter& p, const QColor& title) {
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(QColor(245, 245, 245));
  p.drawRoundedRect(QRectF(3, 5, 26, 22), 2, 2);
  p.setBrush(title);
  p.drawRect(QRectF(3, 5, 26, 5));
}

void Sine(QPainter& p, const QRectF& r, double cycles, const QColor& c) {
  QPainterPath path;
  for (int i = 0; i <= 40; ++i) {
    const double x = r.left() + r.width() * i / 40.0;
    const double y = r.center().y() - r.height() / 2 * std::sin(cycles * 2 * M_PI * i / 40.0);
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void Bolt(QPainter& p, const QColor& c) {
  p.setPen(QPen(QColor(80, 60, 0), 1));
  p.setBrush(c);
  p.drawPolygon(QPolygonF({QPointF(18, 2), QPointF(8, 18), QPointF(15, 18), QPointF(12, 30), QPointF(24, 12),
                           QPointF(17, 12), QPointF(21, 2)}));
}

QPixmap ToolPixmap(const QString& key) {
  const QColor blue(30, 90, 180), green(20, 140, 60), orange(220, 120, 0);
  if (key == "Load")
    return Draw(kToolSize, [&](QPainter& p) {
      p.setPen(QPen(QColor(150, 110, 20), 1.2));
      p.setBrush(QColor(250, 205, 90));
      p.drawRoundedRect(QRectF(2, 8, 28, 20), 2, 2);
      p.drawRect(QRectF(2, 5, 11, 4));
      Arrow(p, false, blue);
    });
  if (key == "Save")
    return Draw(kToolSize, [&](QPainter& p) {
      p.setPen(QPen(QColor(30, 40, 70), 1.2));
      p.setBrush(QColor(60, 90, 160));
      p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 4, 16, 10));
      p.setBrush(QColor(200, 200, 210));
      p.drawRect(QRectF(9, 19, 14, 10));
    });
  if (key == "Control")
    return Draw(kToolSize, [&](QPainter& p) {
      Window(p, blue);
      p.setPen(QPen(QColor(60, 60, 60), 1.5));
      for (int i = 0; i < 3; ++i) {
        const double x = 9 + i * 7;
        p.drawLine(QPointF(x, 13), QPointF(x, 25));
        p.setBrush(orange);
        p.drawRect(QRectF(x - 2, 14 + (i * 4) % 9, 4, 3));
      }
    });
  if (key == "STControl")
    return Draw(kToolSize, [&](QPainter& p) {
      Window(p, blue);
      Sine(p, QRectF(5, 12, 22, 13), 1.0, green);
    });
  if (key == "Profiles")
    return Draw(kToolSize, [&](QPainter& p) {
      for (int i = 2; i >= 0; --i) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(255 - i * 25, 255 - i * 25, 255));
        p.drawRect(QRectF(3 + i * 4, 3 + i * 4, 18, 18));
      }
      Sine(p, QRectF(12, 14, 14, 10), 1.5, blue);
    });
  if (key == "DRG")
    return Draw(kToolSize, [&](QPainter& p) {
      p.setPen(QPen(QColor(60, 60, 60), 1.2));
      p.drawLine(4, 28, 29, 28);
      p.drawLine(4, 28, 4, 3);
      p.setPen(QPen(orange, 2.5));
      p.drawPolyline(QPolygonF({QPointF(5, 26), QPointF(13, 8), QPointF(17, 8), QPointF(27, 26)}));
    });
  if (key == "AutoIOUD" || key == "ManIOUD")
    return Draw(kToolSize, [&](QPainter& p) {
      Bolt(p, QColor(255, 215, 40));
      p.setPen(Qt::NoPen);
      p.setBrush(key == "AutoIOUD" ? green : orange);
      p.drawEllipse(QRectF(17, 17, 14, 14));
      p.setPen(QPen(Qt::white, 1));
      QFont f;
      f.setBold(true);
      f.setPixelSize(11);
      p.setFont(f);
      p.drawText(QRectF(17, 17, 14, 14), Qt::AlignCenter, key == "AutoIOUD" ? "A" : "M");
    });
  if (key == "Reset")
    return Draw(kToolSize, [&](QPainter& p) {
      p.setPen(QPen(QColor(190, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(6, 6, 20, 20), 120 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(190, 30, 30));
      p.drawPolygon(QPolygonF({QPointF(4, 4), QPointF(13, 5), QPointF(7, 12)}));
    });
  if (key == "CommandLog")
    return Draw(kToolSize, [&](QPainter& p) {
      // A page of script lines, the newest last.
      p.setPen(QPen(QColor(60, 60, 60), 1.2));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 2, 22, 28));
      for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(i == 4 ? green : QColor(90, 90, 90), 2));
        p.drawLine(QPointF(9, 8 + i * 4.5), QPointF(i % 2 ? 19 : 23, 8 + i * 4.5));
      }
    });
  if (key == "Help")
    return Draw(kToolSize, [&](QPainter& p) {
      p.setPen(QPen(QColor(20, 60, 140), 1.2));
      p.setBrush(QColor(70, 130, 220));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      // The question mark is drawn, not typed: a bold font of its own would cost the start-up a font load.
      QPainterPath hook;
      hook.moveTo(11.5, 12.5);
      hook.arcTo(QRectF(11.5, 7.5, 9, 9), 180, -240);
      hook.quadTo(16, 15.5, 16, 19);
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 23.5), 2, 2);
    });
  if (key == "App")
    return Draw(64, [&](QPainter& p) {
      QLinearGradient g(0, 0, 32, 32);
      g.setColorAt(0, QColor(40, 70, 140));
      g.setColorAt(1, QColor(10, 20, 60));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
      Sine(p, QRectF(4, 8, 24, 16), 2.0, QColor(0, 255, 255));
    });
  return {};
}

QMap<QString, QIcon>& IconCache() {
  static QMap<QString, QIcon> cache;
  return cache;
}

}  // namespace

void Load() {
  for (const char* key : {"Load", "Save", "Control", "STControl", "Profiles", "DRG", "AutoIOUD", "ManIOUD", "Reset",
                          "CommandLog", "Help", "App"})
    ToolIcon(key);
}

QPixmap LedImage(Led led, int size) {
  uint32_t bgr = 0;
  switch (led) {
    case Led::GreenOn:
      bgr = G().gLEDGreenOn;
      break;
    case Led::GreenOff:
      bgr = G().gLEDGreenOff;
      break;
    case Led::RedOn:
      bgr = G().gLEDRedOn;
      break;
    case Led::RedOff:
      bgr = G().gLEDRedOff;
      break;
  }
  const QColor c = FromBGR(bgr);
  return Draw(size, [&](QPainter& p) {
    QRadialGradient g(QPointF(12, 11), 16);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(0.5, c);
    g.setColorAt(1, c.darker(160));
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(g);
    p.drawEllipse(QRectF(3, 3, 26, 26));
  });
}

QPixmap UsbImage(bool connected, int size) {
  const QColor c = connected ? kUsbConnected : kUsbDisconnected;
  return Draw(size, [&](QPainter& p) {
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 16), QPointF(26, 16));
    p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(13, 9), QPointF(19, 9)}));
    p.drawPolyline(QPolygonF({QPointF(13, 16), QPointF(17, 23), QPointF(21, 23)}));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(2, 13, 6, 6));
    p.drawRect(QRectF(19, 7, 4, 4));
    p.drawEllipse(QRectF(20, 21, 4, 4));
    p.drawPolygon(QPolygonF({QPointF(25, 12), QPointF(31, 16), QPointF(25, 20)}));
    if (!connected) {
      p.setPen(QPen(kUsbCross, 2.5));
      p.drawLine(QPointF(6, 28), QPointF(28, 4));
    }
  });
}

QPixmap AttentionImage(int size) {
  return Draw(size, [&](QPainter& p) {
    p.setPen(QPen(QColor(120, 80, 0), 1.2));
    p.setBrush(QColor(255, 200, 0));
    p.drawPolygon(QPolygonF({QPointF(16, 2), QPointF(30, 28), QPointF(2, 28)}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(14.5, 10, 3, 10));
    p.drawEllipse(QRectF(14.5, 22, 3, 3));
  });
}

QIcon ToolIcon(const std::string& key) {
  const QString k = QString::fromStdString(key);
  auto& cache = IconCache();
  auto it = cache.find(k);
  if (it != cache.end()) return *it;
  QPixmap pm = ToolPixmap(k);
  QIcon icon = pm.isNull() ? QIcon() : QIcon(pm);
  cache.insert(k, icon);
  return icon;
}

}  // namespace Graphics
