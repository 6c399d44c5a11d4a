#pragma once

#include <QWidget>
#include <functional>
#include <string>

// Creators of the child windows by window name ("frmControl", "frmSTControl", "frmProfile", "frmDRG", "frmDebug",
// "frmRegMapVals"). The View menu, the toolbar and the start-up sequence open windows only through these, so a
// window becomes reachable by registering its creator once in RegisterChildWindows (app/gui/ChildWindows.cpp).
//
// A creator returns a new window without parent; the main window puts it into its MDI area. The window registers
// itself in the loaded-window registry (base/gui/FormRegistry.h) in its constructor; one that does not is
// registered under its name without a refresh operation.
using FormCreator = std::function<QWidget*()>;

void RegisterFormCreator(const std::string& name, FormCreator creator);
bool HasFormCreator(const std::string& name);
// A new window of that name, or nullptr when no creator is registered.
QWidget* CreateForm(const std::string& name);

// Registers the creators of every child window the program has (defined in app/gui/ChildWindows.cpp).
void RegisterChildWindows();
