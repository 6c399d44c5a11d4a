#pragma once

// Enter (either key) on a focused, enabled push button presses it, as on every desktop: LOAD after a commit has
// handed it the focus, OK in the editors, any button a window adds. Qt leaves that to dialogs' default buttons; here
// one application-wide event filter does it for every window. Installed once (later calls do nothing); the entry
// fields, the LOAD/READ panel, the editors' OK/Cancel row and the main window install it, so a window built on them
// needs nothing more. Needs a QApplication.
void InstallEnterPressesButton();
