// Every child window of the running program as a user opens it (each View item, the word editors, the ramp preview,
// the frequency plan, and the windows whose content grows after they opened), in the light and in a dark palette, at
// the size it opens at and at its smallest: no two controls overlap, every label, check box and table cell shows its
// whole text, the charts elide and cut no text, every button lies inside the window and can be scrolled into view,
// a window opens inside the area it belongs to, and check marks stand out from their box. CTest runs it on a
// 1280x800 X screen twice: as it is, and with QT_SCALE_FACTOR=2. With QD_SCREENSHOT_DIR set it leaves a picture of
// every window in every state there.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <map>

#include "base/gui/Colours.h"
#include "drg/frmDRG.h"
#include "drg/frmRampPreview.h"
#include "panels/frmControl.h"
#include "panels/frmSTControl.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/DarkPalette.h"
#include "tests/common/MdiReach.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"

namespace {

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }
}

// A widget as a message names it: its objectName, else its class, with its text when it has one.
std::string Named(const QWidget* w) {
  std::string name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
  if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
    name += " \"" + l->text().toStdString() + "\"";
  if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
    name += " \"" + b->text().toStdString() + "\"";
  return name;
}

// The main window's sub-window that frames `form`; nullptr for a window of its own (a dialog).
QMdiSubWindow* SubOf(QWidget* form) { return form->isWindow() ? nullptr : mdiMain::SubWindowOf(form); }

QRect RectIn(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// Widgets that lay out children of their own (spin boxes, scroll areas, the charts) are one control each: only the
// children of plain containers are compared.
bool IsContainer(const QWidget* w) {
  return !qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QAbstractSpinBox*>(w) &&
         !qobject_cast<const QComboBox*>(w) && !qobject_cast<const QAbstractButton*>(w);
}

// A frame that shows nothing and holds nothing is drawn behind a control (the blinking LOAD frame, the OK highlight).
bool IsBackdrop(const QWidget* w) {
  auto* l = qobject_cast<const QLabel*>(w);
  const bool plainFrame =
      l ? l->text().isEmpty() && l->pixmap().isNull() : w->metaObject() == &QFrame::staticMetaObject;
  return plainFrame && w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void ExpectNoOverlap(QWidget* form, const std::string& where) {
  QList<QWidget*> containers = form->findChildren<QWidget*>();
  containers.prepend(form);
  for (QWidget* parent : containers) {
    if (!parent->isVisibleTo(form) && parent != form) continue;
    if (!IsContainer(parent)) continue;
    QList<QWidget*> shown;
    for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!c->isWindow() && c->isVisibleTo(form) && !IsBackdrop(c) && !c->size().isEmpty()) shown.append(c);
    for (int i = 0; i < shown.size(); ++i)
      for (int j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << where << ": " << Named(shown[i]) << " overlaps " << Named(shown[j]);
  }
}

bool Elided(const QString& text) { return text.contains("...") || text.contains(QChar(0x2026)); }

// Every header section and cell wide enough for its text (a cell that spans columns, for the span).
void ExpectCellsWhole(QTableView* t, const std::string& where) {
  const std::string name = where + ": " + Named(t);
  QHeaderView* header = t->horizontalHeader();
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) {
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << name << " header " << c;
    }
  QStyleOptionViewItem option;
  option.initFrom(t);
  option.widget = t;
  for (int r = 0; r < t->model()->rowCount(); ++r)
    for (int c = 0; c < t->model()->columnCount(); ++c) {
      const QModelIndex index = t->model()->index(r, c);
      if (index.data().toString().isEmpty() || t->isRowHidden(r) || t->isColumnHidden(c)) continue;
      EXPECT_GE(t->visualRect(index).width(), t->itemDelegateForIndex(index)->sizeHint(option, index).width())
          << name << " cell " << r << "," << c << " \"" << index.data().toString().toStdString() << "\"";
    }
  // A table that does not scroll shows every row and column.
  if (t->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
    EXPECT_LE(t->verticalHeader()->length(), t->viewport()->height()) << name;
  }
  if (t->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
    EXPECT_LE(header->length(), t->viewport()->width()) << name;
  }
}

// The texts of a chart: none elided, none reaching out of the chart's view.
void ExpectChartTextsWhole(QGraphicsView* view, const std::string& where) {
  int texts = 0;
  for (QGraphicsItem* item : view->scene()->items()) {
    if (!item->isVisible()) continue;
    QString text;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
    if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = t->text();
    if (text.isEmpty()) continue;
    ++texts;
    EXPECT_FALSE(Elided(text)) << where << ": chart text \"" << text.toStdString() << "\"";
    const QRect onView = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    EXPECT_TRUE(view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(onView))
        << where << ": chart text \"" << text.toStdString() << "\" cut by the chart's edge";
  }
  EXPECT_GT(texts, 0) << where << ": the chart shows its titles";
}

void ExpectTextsWhole(QWidget* form, const std::string& where) {
  for (QLabel* l : form->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(form) || l->text().isEmpty()) continue;
    const QRect inside = l->contentsRect();
    if (l->wordWrap()) {
      EXPECT_LE(l->heightForWidth(l->width()), l->height()) << where << ": " << Named(l) << " cut at the bottom";
    } else {
      EXPECT_GE(l->width(), l->minimumSizeHint().width()) << where << ": " << Named(l) << " cut at the side";
      EXPECT_GE(l->height(), l->minimumSizeHint().height()) << where << ": " << Named(l) << " cut at the bottom";
    }
    EXPECT_FALSE(inside.isEmpty()) << where << ": " << Named(l);
  }
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(form) && !b->text().isEmpty() && !qobject_cast<QPushButton*>(b)) {
      EXPECT_GE(b->width(), b->minimumSizeHint().width()) << where << ": " << Named(b) << " cut";
    }
  for (QPushButton* b : form->findChildren<QPushButton*>())
    if (b->isVisibleTo(form) && !b->text().isEmpty()) {
      const int text = b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&'));
      EXPECT_GE(b->width(), text + (b->icon().isNull() ? 0 : b->iconSize().width())) << where << ": " << Named(b);
    }
  for (QTableView* t : form->findChildren<QTableView*>())
    if (t->isVisibleTo(form)) ExpectCellsWhole(t, where);
  for (QGraphicsView* v : form->findChildren<QGraphicsView*>())
    if (v->isVisibleTo(form)) ExpectChartTextsWhole(v, where);
}

// Every button inside the window (not cut by its frame), and in the main window's area one that can be scrolled into
// view; a window of its own lies on the screen.
void ExpectButtonsInside(QWidget* form, const std::string& where) {
  QMdiSubWindow* sub = SubOf(form);
  QWidget* frame = sub ? static_cast<QWidget*>(sub) : form;
  const QRect inside = sub ? sub->contentsRect() : form->rect();
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(form)) continue;
    EXPECT_TRUE(inside.contains(RectIn(b, frame))) << where << ": " << Named(b) << " outside the window";
    if (sub) {
      EXPECT_TRUE(ReachableInArea(sub->mdiArea(), b)) << where << ": " << Named(b) << " out of reach";
    }
  }
  if (!sub) {
    EXPECT_TRUE(form->screen()->availableGeometry().contains(form->frameGeometry())) << where << ": off the screen";
  }
}

// Where a window opens: inside the main window's area (a window larger than it at its top-left corner, the rest
// within reach of the scroll bars), or on the screen.
void ExpectOpensInside(QWidget* form, const std::string& where) {
  QMdiSubWindow* sub = SubOf(form);
  if (!sub) return;
  const QRect area = sub->mdiArea()->viewport()->rect();
  const QRect g = sub->geometry();
  EXPECT_TRUE(g.width() > area.width() ? g.left() == 0 : (g.left() >= 0 && g.right() <= area.right()))
      << where << ": opens at x " << g.left() << ", " << g.width() << " wide, in an area " << area.width() << " wide";
  EXPECT_TRUE(g.height() > area.height() ? g.top() == 0 : (g.top() >= 0 && g.bottom() <= area.bottom()))
      << where << ": opens at y " << g.top() << ", " << g.height() << " high, in an area " << area.height() << " high";
}

// The check mark (or radio dot) of a box as its style draws it for that box, checked: the colour of the mark's
// pixels that stand out most against the box's fill, and that fill, inside the indicator's border.
std::pair<QColor, QColor> MarkAndBox(QAbstractButton* b) {
  const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
  QStyleOptionButton option;
  option.initFrom(b);
  option.state |= QStyle::State_On;
  option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
  const QRect r =
      b->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, b);
  option.rect = QRect(QPoint(0, 0), r.size());
  QImage image(r.size() * 4, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(4);
  image.fill(b->palette().color(QPalette::Window));
  QPainter painter(&image);
  b->style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &option, &painter,
                            b);
  painter.end();
  // The fill: the commonest colour inside the border; the mark: the colour farthest from it.
  const QRect inner = QRect(QPoint(0, 0), image.size())
                          .adjusted(image.width() / 5, image.height() / 5, -image.width() / 5, -image.height() / 5);
  std::map<QRgb, int> counts;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb fill = counts.begin()->first;
  for (const auto& [rgb, n] : counts)
    if (n > counts[fill]) fill = rgb;
  QColor mark = QColor(fill);
  for (const auto& [rgb, n] : counts)
    if (ContrastRatio(QColor(rgb), QColor(fill)) > ContrastRatio(mark, QColor(fill))) mark = QColor(rgb);
  return {mark, QColor(fill)};
}

void ExpectMarksStandOut(QWidget* form, const std::string& where) {
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(form) || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))) continue;
    const auto [mark, box] = MarkAndBox(b);
    EXPECT_GE(ContrastRatio(mark, box), kMinMarkContrast)
        << where << ": the mark of " << Named(b) << ", " << mark.name().toStdString() << " on "
        << box.name().toStdString();
  }
}

void Shoot(QWidget* form, const std::string& name) {
  const QString dir = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QWidget* frame = SubOf(form) ? static_cast<QWidget*>(SubOf(form)) : form;
  const QString scale = "-scale" + QString::number(form->devicePixelRatioF());
  frame->grab().save(dir + "/" + QString::fromStdString(name) + scale + ".png");
}

class WindowLayout : public RunningProgram {
 protected:
  using Check = std::function<void(QWidget*)>;

  // The checks on `form` as it opened, then at its smallest size.
  void CheckSizes(QWidget* form, const std::string& what) {
    QMdiSubWindow* sub = SubOf(form);
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : form;
    Settle();
    ExpectOpensInside(form, what);
    for (const char* size : {"default size", "smallest size"}) {
      if (std::string(size) == "smallest size") {
        frame->resize(frame->minimumSizeHint().expandedTo(frame->minimumSize()));
        Settle();
      }
      const std::string where = what + ", " + size;
      ExpectNoOverlap(form, where);
      ExpectTextsWhole(form, where);
      ExpectButtonsInside(form, where);
      ExpectMarksStandOut(form, where);
      Shoot(form, what + "-" + palette_ + "-" + (size[0] == 'd' ? "default" : "smallest"));
    }
  }

  // Opens a child window of the main window by its View item, checks it and closes it again.
  void ViaMenu(const char* action, const char* name) {
    main->findChild<QAction*>(action)->trigger();
    QWidget* form = FindForm(name);
    ASSERT_NE(form, nullptr) << name;
    CheckSizes(form, name);
    CloseWindow(form);
  }

  static void CloseWindow(QWidget* form) {
    if (QMdiSubWindow* sub = SubOf(form))
      sub->close();
    else
      form->close();
    Flush();
  }

  // A word editor, opened by a double-click as the user opens it: checked while it is up, then cancelled.
  void Editor(ValueBox* box, const std::string& what) {
    OnModal([this, what](QWidget* dialog) {
      CheckSizes(dialog, what);
      static_cast<QDialog*>(dialog)->reject();
    });
    emit box->DoubleClicked();
    Flush();
  }

  std::string palette_;  // "light" or "dark"

  frmControl* Control() { return qobject_cast<frmControl*>(main->ShowChildForm("frmControl")); }
  frmDRG* Drg() { return qobject_cast<frmDRG*>(main->ShowChildForm("frmDRG")); }
  void SetOpMode(QCheckBox* frmControl::*box, bool on) {
    QCheckBox* b = Control()->*box;
    if (b->isChecked() != on) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    Settle();
  }
};

TEST_F(WindowLayout, EveryWindowReadableAtEverySize) {
  struct Case {
    std::string what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"frmControl", [this] { ViaMenu("mnuControl", "frmControl"); }},
      {"frmSTControl", [this] { ViaMenu("mnuSTControl", "frmSTControl"); }},
      {"frmProfile", [this] { ViaMenu("mnuProfile", "frmProfile"); }},
      {"frmDRG", [this] { ViaMenu("mnuDRG", "frmDRG"); }},
      {"frmDRG-ramp",
       [this] {
         // The ramp generator switched on while the window is open: its note appears where it moves nothing.
         frmDRG* drg = Drg();
         const QPoint load = drg->cmdLoad->mapTo(drg, QPoint(0, 0));
         SetOpMode(&frmControl::chkEnLinSweep, true);
         ASSERT_TRUE(drg->pbxBubbleMsg->isVisible());
         EXPECT_EQ(drg->cmdLoad->mapTo(drg, QPoint(0, 0)), load);
         CheckSizes(drg, "frmDRG-ramp");
         SetOpMode(&frmControl::chkEnLinSweep, false);
         CloseWindow(drg);
       }},
      {"frmDRG-modulus",
       [this] {
         QWidget* drg = Drg();
         SetOpMode(&frmControl::chkEnProgModulus, true);
         CheckSizes(drg, "frmDRG-modulus");
         SetOpMode(&frmControl::chkEnProgModulus, false);
         CloseWindow(drg);
       }},
      {"frmDebug", [this] { ViaMenu("mnuDebug", "frmDebug"); }},
      {"frmRegMapVals", [this] { ViaMenu("mnuRegMapVals", "frmRegMapVals"); }},
      {"frmCommandLog", [this] { ViaMenu("mnuCommandLog", "frmCommandLog"); }},
      {"frmFreqPlan",
       [this] {
         auto* st = qobject_cast<frmSTControl*>(main->ShowChildForm("frmSTControl"));
         TypeEnter(st->txtOutFreqST, "124.9");
         ViaMenu("mnuFreqPlan", "frmFreqPlan");
       }},
      {"frmEditOutFreq",
       [this] {
         Editor(qobject_cast<frmSTControl*>(main->ShowChildForm("frmSTControl"))->txtOutFreqST, "frmEditOutFreq");
       }},
      {"frmEditPhaseOffset1",
       [this] {
         Editor(qobject_cast<frmSTControl*>(main->ShowChildForm("frmSTControl"))->txtPhaseOffsetST,
                "frmEditPhaseOffset1");
       }},
      {"frmEditDRGRampRate", [this] { Editor(Drg()->txtLSRisingRR, "frmEditDRGRampRate"); }},
      {"frmRampPreview",
       [this] {
         frmDRG* drg = Drg();
         QTest::mouseClick(drg->cmdRampPreview, Qt::LeftButton);
         CheckSizes(drg->RampPreviewWindow(), "frmRampPreview");
         CloseWindow(drg->RampPreviewWindow());
       }},
      {"frmRampPreview-grown",
       [this] {
         // Opened on an empty ramp; then a sweep of hours that never falls, and the generator on: the figures
         // grow, and warnings come.
         frmDRG* drg = Drg();
         QTest::mouseClick(drg->cmdRampPreview, Qt::LeftButton);
         Settle();
         TypeEnter(drg->txtLSSweepFreq1, "200");
         TypeEnter(drg->txtLSRisingDFW0, "0.000001");
         TypeEnter(drg->txtLSRisingRR, "262");
         SetOpMode(&frmControl::chkEnLinSweep, true);
         ASSERT_FALSE(drg->RampPreviewWindow()->lblWarnings->isHidden());
         CheckSizes(drg->RampPreviewWindow(), "frmRampPreview-grown");
         SetOpMode(&frmControl::chkEnLinSweep, false);
         CloseWindow(drg->RampPreviewWindow());
       }},
  };
  for (const bool dark : {false, true}) {
    ScopedAppPalette palette(dark ? DarkPalette() : LightPalette());
    palette_ = dark ? "dark" : "light";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (dark ? " in the dark palette" : " in the light palette"));
      c.run();
    }
  }
}

}  // namespace
