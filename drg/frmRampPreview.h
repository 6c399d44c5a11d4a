#pragma once

#include <QWidget>
#include <string>

#include "drg/RampPreview.h"

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;
class frmDRG;

// "Ramp Preview": what the ramp words of registers 6, 7, 8 and the ramp bits of register 0 programme, drawn against
// time with the figures beside it (steps, sweep times, the values reached, resolution) and the warnings a user
// needs. Recomputed whenever the DRG window reports a change (RampChanged). The curve exports as CSV, the figure
// as PNG or SVG, through the notifier's file dialogs.
class frmRampPreview : public QWidget {
  Q_OBJECT
 public:
  explicit frmRampPreview(frmDRG& drg, QWidget* parent = nullptr);

  // Recomputes from RegMapNew, the board's clock and its active profile, and redraws.
  void Recompute();
  const RampPreview& Preview() const { return preview_; }

  // Asks for a file and writes the curve (CSV) or the figure (".svg" as SVG, anything else as PNG). True when a
  // file was written; a failure is reported in a message box.
  bool ExportCsv();
  bool ExportImage();
  // The same without the file dialog.
  bool WriteCsv(const std::string& path);
  bool WriteImage(const std::string& path);

  QChartView* chvRamp;
  QTableWidget* tblFigures;
  QLabel* lblDirection;
  QLabel* lblWarnings;
  QPushButton* cmdExportCsv;
  QPushButton* cmdExportImage;

 private:
  void Redraw();
  void FillFigures();

  QChart* chart_;
  RampPreview preview_;
};
