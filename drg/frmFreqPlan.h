#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "chip/FreqPlan.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class RampChart;

// "Frequency Plan": where the spurs of the Single Tone frequency land before it goes on the bench. A stick spectrum
// from 0 to 3·fs (the fundamental, its images and the folded harmonics, the sin(x)/x envelope, the Nyquist
// boundaries and the band of interest), the spurs sorted by their distance from the carrier, and the spur-clear
// tuning words near the tone, one of which can be put into the Single Tone window as if typed there.
//
// It follows the tuning word of register 3 in RegMapNew and the board's system clock (checked every kFollowMs, and
// on every refresh of the open windows), and the desktop's palette. The plan exports as CSV, the figure as PNG or
// SVG, through the notifier's file dialogs. The chart is the ramp preview's module (drg/gui/RampChartLoader.h);
// without it the window says why in the chart's place and keeps its tables and the CSV export.
class frmFreqPlan : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFollowMs = 200;

  explicit frmFreqPlan(QWidget* parent = nullptr);

  // Rereads the word and the clock and recomputes the plan, the search and the figure.
  void Recompute();
  // The plan shown now (nothing without a clock above 0).
  const std::optional<FreqPlan>& Plan() const { return plan_; }
  const std::optional<SpurClearResult>& Search() const { return search_; }

  // Puts the spur-clear frequency of the selected row of tblClear into the Single Tone window's frequency box and
  // commits it as Enter would, opening that window if needed. False when no row is selected or the window cannot
  // be reached.
  bool UseSelectedClear();

  // Asks for a file and writes the plan (CSV) or the figure (".svg" as SVG, anything else as PNG). True when a file
  // was written; a failure (also: no chart to write) is reported in a message box.
  bool ExportCsv();
  bool ExportImage();
  bool WriteCsv(const std::string& path);
  bool WriteImage(const std::string& path);

  QWidget* chvPlan = nullptr;  // null when the chart could not be loaded; lblNoChart then says why
  QLabel* lblNoChart = nullptr;
  QLabel* lblLegend;  // the chart's legend, under it (drg/gui/ChartLegend.h)
  QLabel* lblTone;
  QLabel* lblClosest;
  QLabel* lblBand;
  QSpinBox* spnHarmonics;
  QDoubleSpinBox* spnBand;
  QTableWidget* tblSpurs;
  QDoubleSpinBox* spnClearWithin;
  QDoubleSpinBox* spnClearDistance;
  QTableWidget* tblClear;
  QPushButton* cmdUseInSingleTone;
  QPushButton* cmdExportCsv;
  QPushButton* cmdExportImage;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CreateChart();
  QWidget* BuildSide();
  QWidget* BuildSearchGroup();
  void Follow();
  void Redraw();
  void FillTone();
  void FillSpurs();
  void FillClear();
  // Wide enough for every column, so the side panel never hides one behind a scroll bar.
  static void FitWidth(QTableWidget* t);

  RampChart* chart_ = nullptr;
  QTimer* follow_;
  uint32_t word_ = 0;
  double sysClk_ = 0;
  std::optional<FreqPlan> plan_;
  std::optional<SpurClearResult> search_;
};
