#include "widgets/gui/RefreshRouting.h"

#include <QLabel>
#include <exception>

#include "base/Globals.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/ChipRegs.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/velLocaleInfo.h"

namespace {
constexpr double kMaxSysClkMHz = 250;
}  // namespace

RefreshRouter& RefreshRouter::Instance() {
  static RefreshRouter router;
  return router;
}

void RefreshRouter::Enter(QWidget* window, Pane pane, PaneEntry entry) { routes_[pane] = {window, std::move(entry)}; }

const PaneEntry* RefreshRouter::Open(Pane pane) const {
  const auto it = routes_.find(pane);
  return it != routes_.end() && !it->second.window.isNull() ? &it->second.entry : nullptr;
}

void RefreshRouter::Refresh(std::initializer_list<Pane> panes) {
  for (const Pane pane : panes) {
    const PaneEntry* e = Open(pane);
    if (!e || !e->refresh) continue;
    const auto refresh = e->refresh;  // the entry may be replaced while the window refreshes
    refresh();
  }
}

void RefreshRouter::ClockChanged() {
  cQD4107EvalBd* bd = WindowBoard();
  if (!bd) return;
  const double sysClk = bd->SysClk();
  if (const PaneEntry* e = Open(Pane::Control); e && e->sysClkLabel) {
    e->sysClkLabel->setText(QString::fromStdString(FormatLocaleFixed(sysClk, 9)));
    SetTextTone(e->sysClkLabel, sysClk > kMaxSysClkMHz ? std::optional<QColor>(FromBGR(G().gLEDRedOn)) : std::nullopt);
  }
  Refresh({Pane::SingleTone, Pane::Profile});
  if (const PaneEntry* e = Open(Pane::DRG); e && e->clockChanged) {
    const auto changed = e->clockChanged;
    changed();
  }
}

void RefreshRouter::RegisterLoaded(int address) {
  if (address == kRegCFR1)
    Refresh({Pane::Control, Pane::DRG});
  else if (address == kRegCFR2)
    Refresh({Pane::Control});
  else if (address >= kRegDACCTL && address <= kRegPOW)
    Refresh({Pane::SingleTone});
  else if (address >= kRegDRGLimit && address <= kRegDRGRate)
    Refresh({Pane::DRG});
  else if (IsProfileReg(address))
    Refresh({Pane::Profile});
  Refresh({Pane::RegMapVals});
}

void RefreshRouter::ModeChanged(std::initializer_list<Pane> panes) {
  for (const Pane pane : panes) {
    const PaneEntry* e = Open(pane);
    if (!e || !e->modeChanged) continue;
    const auto changed = e->modeChanged;
    changed();
  }
}

void RefreshClockDependents() { Routing().ClockChanged(); }

void RefreshFormsForReg(int index) { Routing().RegisterLoaded(index); }

void RefreshAllForms() {
  for (const std::string& name : LoadedFormNames()) {
    try {
      RefreshForm(name);
    } catch (const std::exception&) {
      // One window that cannot refresh must not keep the others stale.
    }
  }
}
