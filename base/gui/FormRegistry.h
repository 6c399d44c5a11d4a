#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The loaded-window registry: which windows of the program are loaded, in load order, and how to reach their
// refresh operations. A window counts as loaded from RegisterForm until UnregisterForm or its destruction, whichever
// comes first (child windows in the MDI area are destroyed when closed, so closing one unloads it).
//
// Window names are the class names ("mdiMain", "frmControl", "frmSTControl", "frmProfile", "frmDRG", "frmDebug",
// "frmRegMapVals", "frmOptions", ...). Each name is loaded at most once; registering a name again replaces the entry.
//
// A window registers itself in its constructor:
//   RegisterForm(this, "frmControl", [this] { RefreshFormVals(); });
// and may add named operations that the refresh routing calls, e.g. the DRG window:
//   RegisterForm(this, "frmDRG", [this] { RefreshFormVals(); }, {{"UpdateFreqsAndRRs", [this] { UpdateFreqsAndRRs();
//   }}});

using FormOp = std::function<void()>;

// Registers `form` under `name` (appended at the end of the load order). `refresh` is the window's RefreshFormVals
// (empty when it has none); `ops` are further operations by name. Unregistered automatically when `form` dies.
void RegisterForm(QWidget* form, const std::string& name, FormOp refresh = {}, std::map<std::string, FormOp> ops = {});
// Removes `form` from the registry (nothing when it is not registered).
void UnregisterForm(QWidget* form);

// True when a loaded window has exactly that name.
bool IsFormLoaded(const std::string& name);
// The loaded window of that name, or nullptr.
QWidget* FindForm(const std::string& name);
// Names of the loaded windows in load order.
std::vector<std::string> LoadedFormNames();

// Runs RefreshFormVals of the named window. Returns false when it is not loaded or has no refresh operation.
bool RefreshForm(const std::string& name);
// Runs the named operation of the named window. Returns false when the window or the operation is missing.
bool CallFormOp(const std::string& name, const std::string& op);

// Called with (name, true) after a window registers and (name, false) after it is removed. Returns an id for
// RemoveFormListener. The main window uses it to check and uncheck its View menu items.
int AddFormListener(std::function<void(const std::string& name, bool loaded)> listener);
void RemoveFormListener(int id);

// Opens the named child window as its View item does (created when not loaded, shown, raised), through the handler
// the main window installs, so that a window can open another without knowing the main window. Returns the window,
// or nullptr when no handler is installed or the window cannot be made.
using ShowFormHandler = std::function<QWidget*(const std::string& name)>;
void SetShowFormHandler(ShowFormHandler handler);
QWidget* ShowForm(const std::string& name);
