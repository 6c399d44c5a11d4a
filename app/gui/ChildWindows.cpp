#include "base/gui/FormRegistry.h"
#include "drg/frmDRG.h"
#include "drg/frmFreqPlan.h"
#include "panels/frmControl.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "shell/frmCommandLog.h"
#include "shell/frmDebug.h"
#include "shell/frmRegMapVals.h"
#include "shell/gui/FormFactory.h"

namespace {

// For windows that do not register themselves: registers `form` under `name` with its RefreshFormVals.
template <typename Form>
QWidget* Registered(Form* form, const char* name) {
  if (!IsFormLoaded(name) || FindForm(name) != form) RegisterForm(form, name, [form] { form->RefreshFormVals(); });
  return form;
}

}  // namespace

// Every child window of the main window, by name. A window added to the program gets its line here.
void RegisterChildWindows() {
  RegisterFormCreator("frmControl", [] { return new frmControl; });  // registers itself
  RegisterFormCreator("frmProfile", [] { return new frmProfile; });  // registers itself
  RegisterFormCreator("frmSTControl", [] { return Registered(new frmSTControl, "frmSTControl"); });
  RegisterFormCreator("frmDebug", [] { return new frmDebug; });            // registers itself
  RegisterFormCreator("frmRegMapVals", [] { return new frmRegMapVals; });  // registers itself
  RegisterFormCreator("frmDRG", [] { return new frmDRG; });                // registers itself
  RegisterFormCreator("frmFreqPlan", [] { return new frmFreqPlan; });      // registers itself
  RegisterFormCreator("frmCommandLog", [] { return new frmCommandLog; });  // registers itself
}
