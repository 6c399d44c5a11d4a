#include "shell/gui/FormFactory.h"

// Every child window of the main window, by name. A window added to the program gets its line here:
//   RegisterFormCreator("frmControl", [] { return new frmControl; });
void RegisterChildWindows() {}
