#include "shell/frmRegMapVals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Globals.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "shell/gui/FixedPitchFont.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/WindowBoard.h"

namespace {

constexpr int kTickMs = 60;
constexpr int kWidestRegister = 64;  // bits; the list is sized for it
const QColor kSilver(0xC0, 0xC0, 0xC0);
// A register whose New and Current values differ: what LOAD would send. Amber on the black, and a mark beside it.
const QColor kPending(0xFF, 0xC8, 0x40);
constexpr int kMarkColumn = 2;  // the mark stands in the blank lead of the line, left of the address
const QString kPendingLegend = "* New and Current differ: pending, LOAD sends it";

// `text` in groups of `size` characters from the left, one space between groups.
QString Grouped(const QString& text, int size) {
  QString out;
  for (int i = 0; i < text.size(); i += size) {
    if (i) out += ' ';
    out += text.mid(i, size);
  }
  return out;
}

QString Spaces(int n) { return QString(n, ' '); }

}  // namespace

// The drawing surface: the lines silver on black in a fixed-pitch font. Qt keeps the drawn image, so a covered
// window comes back without rebuilding the list.
class frmRegMapVals::ListView : public QWidget {
 public:
  ListView(const QStringList& lines, const QList<bool>& pending, QWidget* parent)
      : QWidget(parent), lines_(lines), pending_(pending) {
    setObjectName("picRegMapVals");
    setFont(FixedPitchFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Room for `rows` lines of `columns` characters.
  void SizeFor(int columns, int rows) {
    const QFontMetrics fm(font());
    // Two characters and one line to spare, so the widest line never touches the edge.
    setFixedSize(fm.horizontalAdvance(QString(columns + 2, '0')) + 2 * kMargin,
                 fm.lineSpacing() * (rows + 2) + 2 * kMargin);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(kSilver);
    const QFontMetrics fm(font());
    int y = kMargin + fm.ascent();
    bool anyPending = false;
    for (int i = 0; i < lines_.size(); ++i) {
      const bool pending = i < pending_.size() && pending_[i];
      anyPending = anyPending || pending;
      QString line = lines_[i];
      if (pending) line[kMarkColumn] = '*';
      p.setPen(pending ? kPending : kSilver);
      p.drawText(kMargin, y, line);
      y += fm.lineSpacing();
    }
    if (anyPending) {
      p.setPen(kPending);
      p.drawText(kMargin, y + fm.lineSpacing() / 2, QString(kMarkColumn, ' ') + kPendingLegend);
    }
  }

 private:
  static constexpr int kMargin = 6;
  const QStringList& lines_;
  const QList<bool>& pending_;
};

frmRegMapVals::frmRegMapVals(QWidget* parent) : QWidget(parent) {
  setObjectName("frmRegMapVals");
  setWindowTitle("Register Map (Software Buffer) Values");
  view_ = new ListView(lines_, pending_, this);

  cmbRegMap = new QComboBox(this);
  cmbRegMap->setObjectName("cmbRegMap");
  cmbRegMap->addItems({"New Values", "Current Values"});
  cmbRegMap->setCurrentIndex(0);
  auto* format = new QGroupBox("Format", this);
  format->setObjectName("fraFormat");
  auto* formatLay = new QHBoxLayout(format);
  const char* const captions[2] = {"Binary", "Hexidecimal"};
  for (int i = 0; i < 2; ++i) {
    optBase[i] = new QRadioButton(captions[i], format);
    optBase[i]->setObjectName(QString("optBase_%1").arg(i));
    formatLay->addWidget(optBase[i]);
  }
  optBase[base_]->setChecked(true);
  chkAutoRefresh = new QCheckBox("Auto Refresh", this);
  chkAutoRefresh->setObjectName("chkAutoRefresh");
  chkAutoRefresh->setChecked(true);
  cmdRefresh = new QPushButton("Refresh", this);
  cmdRefresh->setObjectName("cmdRefresh");
  cmdRefresh->setAutoDefault(false);

  auto* buffer = new QVBoxLayout;
  buffer->addWidget(new QLabel("Choose REGMAP Buff:", this));
  buffer->addWidget(cmbRegMap);
  auto* controls = new QHBoxLayout;
  controls->addLayout(buffer);
  controls->addWidget(format);
  controls->addStretch();
  controls->addWidget(chkAutoRefresh);
  controls->addWidget(cmdRefresh);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(view_);
  lay->addLayout(controls);
  lay->setSizeConstraint(QLayout::SetFixedSize);

  // Binary groups of the widest register behind the address column, one line per register plus the two above.
  const int registers = WindowBoard() ? WindowBoard()->RegMapNew().RegCount() + 1 : 0;
  view_->SizeFor(19 + kWidestRegister + kWidestRegister / 8 - 1, registers + 2);

  tmrAutoRefresh = new QTimer(this);
  tmrAutoRefresh->setObjectName("tmrAutoRefresh");
  tmrAutoRefresh->setInterval(kTickMs);
  connect(tmrAutoRefresh, &QTimer::timeout, this, &frmRegMapVals::tmrAutoRefresh_Timer);
  connect(cmbRegMap, &QComboBox::currentIndexChanged, this, &frmRegMapVals::RefreshFormVals);
  connect(cmdRefresh, &QPushButton::clicked, this, &frmRegMapVals::RefreshFormVals);
  for (int i = 0; i < 2; ++i)
    connect(optBase[i], &QRadioButton::clicked, this, [this, i] {
      base_ = i;
      RefreshFormVals();
    });

  RegisterForm(this, "frmRegMapVals", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::RegMapVals, {.refresh = [this] { RefreshFormVals(); }});
  RefreshFormVals();
  tmrAutoRefresh->start();
}

void frmRegMapVals::tmrAutoRefresh_Timer() {
  if (chkAutoRefresh->isChecked()) RefreshFormVals();
}

QList<bool> frmRegMapVals::BuildPending() const {
  QList<bool> pending{false, false};
  cQD4107EvalBd* bd = WindowBoard();
  if (!bd) return pending;
  const cRegMap& fresh = bd->RegMapNew();
  const cRegMap& cur = bd->RegMapCur();
  for (int k = 0; k <= fresh.RegCount(); ++k) {
    std::string a, b;
    fresh.GetRegValue(k, a);
    cur.GetRegValue(k, b);
    pending << (a != b);
  }
  return pending;
}

bool frmRegMapVals::IsPending(int address) const {
  const int line = address + 2;
  return line >= 0 && line < pending_.size() && pending_[line];
}

QStringList frmRegMapVals::BuildLines() const {
  QStringList lines{QString(),
                    Spaces(1) + "Reg Addr (Hex):" + Spaces(5) + (base_ == 0 ? "Binary Value:" : "Hexidecimal Value:")};
  if (!WindowBoard()) return lines;
  cRegMap& map = cmbRegMap->currentIndex() == 1 ? WindowBoard()->RegMapCur() : WindowBoard()->RegMapNew();
  for (int k = 0; k <= map.RegCount(); ++k) {
    std::string value;
    map.GetRegValue(k, value);  // the index is the address
    QString shown;
    if (base_ == 0) {
      shown = Grouped(QString::fromStdString(value), 8);
    } else {
      const int digits = static_cast<int>((value.size() + 2) / 4);  // length / 4 to the nearest whole number
      shown = Grouped(QString::fromStdString(cbaseBinStr2Hex(value, digits)), 2);
    }
    lines << Spaces(6) + QString("%1").arg(k, 2, 16, QChar('0')).toUpper() + Spaces(11) + shown.trimmed();
  }
  return lines;
}

void frmRegMapVals::RefreshFormVals() {
  QStringList lines = BuildLines();
  QList<bool> pending = BuildPending();
  if (lines == lines_ && pending == pending_) return;  // nothing new to draw
  lines_ = std::move(lines);
  pending_ = std::move(pending);
  ++redraws_;
  view_->update();
}

bool frmRegMapVals::event(QEvent* e) {
  // Activating the window draws; in the main window it is the sub-window that gets activated.
  if (e->type() == QEvent::ParentChange) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &frmRegMapVals::RefreshFormVals, Qt::UniqueConnection);
        break;
      }
  } else if (e->type() == QEvent::WindowActivate) {
    RefreshFormVals();
  }
  return QWidget::event(e);
}
