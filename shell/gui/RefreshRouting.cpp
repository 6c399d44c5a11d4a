#include "shell/gui/RefreshRouting.h"

#include <QLabel>
#include <QWidget>
#include <exception>

#include "base/Globals.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "shell/gui/velLocaleInfo.h"

void RefreshClockDependents() {
  if (!G().gEvalBd) return;
  const double sysClk = G().gEvalBd->SysClk();
  if (QWidget* control = FindForm("frmControl")) {
    if (auto* label = control->findChild<QLabel*>("lblSysClk")) {
      label->setText(QString::fromStdString(FormatLocaleFixed(sysClk, 9)));
      SetTextTone(label, sysClk > 250 ? std::optional<QColor>(FromBGR(G().gLEDRedOn)) : std::nullopt);
    }
  }
  RefreshForm("frmSTControl");
  RefreshForm("frmProfile");
  CallFormOp("frmDRG", "UpdateFreqsAndRRs");
}

void RefreshFormsForReg(int index) {
  if (index == 0) {
    RefreshForm("frmControl");
    RefreshForm("frmDRG");
  } else if (index == 1) {
    RefreshForm("frmControl");
  } else if (index >= 2 && index <= 4) {
    RefreshForm("frmSTControl");
  } else if (index >= 6 && index <= 8) {
    RefreshForm("frmDRG");
  } else if (index >= 9 && index <= 16) {
    RefreshForm("frmProfile");
  }
  RefreshForm("frmRegMapVals");
}

void RefreshAllForms() {
  for (const std::string& name : LoadedFormNames()) {
    try {
      RefreshForm(name);
    } catch (const std::exception&) {
      // One window that cannot refresh must not keep the others stale.
    }
  }
}
