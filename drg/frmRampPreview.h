#pragma once

#include <QWidget>
#include <string>

#include "chip/RampPreview.h"

class QLabel;
class RampChart;
class QPushButton;
class QTableWidget;
class frmDRG;

// "Ramp Preview": what the ramp words of registers 6, 7, 8 and the ramp bits of register 0 programme, drawn against
// time with the figures beside it (steps, sweep times, the values reached, resolution) and the warnings a user
// needs, and whether the ramp runs at all in the chip's operating mode. Recomputed whenever the DRG window reports a
// change (RampChanged). The curve exports as CSV, the figure as PNG or SVG, through the notifier's file dialogs. The
// chart comes from a module loaded on first use (see drg/gui/RampChartLoader.h); without it the window says why in the
// chart's place and keeps the figures, warnings and CSV export.
class frmRampPreview : public QWidget {
  Q_OBJECT
 public:
  explicit frmRampPreview(frmDRG& drg, QWidget* parent = nullptr);

  // Recomputes from RegMapNew, the board's clock and its active profile, and redraws.
  void Recompute();
  const RampPreview& Preview() const { return preview_; }

  // Asks for a file and writes the curve (CSV) or the figure (".svg" as SVG, anything else as PNG). True when a
  // file was written; a failure (also: no chart to write) is reported in a message box.
  bool ExportCsv();
  bool ExportImage();
  // The same without the file dialog.
  bool WriteCsv(const std::string& path);
  bool WriteImage(const std::string& path);

  // The chart's widget; null when the chart could not be loaded, and lblNoChart says why in its place (else null).
  QWidget* chvRamp = nullptr;
  QLabel* lblNoChart = nullptr;
  // Why the ramp drawn does not run (ramp generator off, programmable modulus or direct switch mode on), with where
  // to change it; hidden while the ramp generator runs.
  QLabel* lblStatus;
  // The chart's legend, under it (drg/gui/ChartLegend.h).
  QLabel* lblLegend;
  QTableWidget* tblFigures;
  QLabel* lblDirection;
  QLabel* lblWarnings;
  QPushButton* cmdExportCsv;
  QPushButton* cmdExportImage;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateChart();
  void LayOut();
  void Redraw();
  void FillFigures();
  // The table exactly as large as what it holds, every cell whole (a figure of both sweeps spans their columns),
  // in the fonts it has now.
  void FitTableToContents();
  // False in programmable modulus mode, where registers 6 and 7 hold no ramp.
  bool RampDrawn() const;

  RampChart* chart_ = nullptr;
  RampPreview preview_;
  int mode_ = 1;  // operating mode of register 0 (GetOpMode)
};
