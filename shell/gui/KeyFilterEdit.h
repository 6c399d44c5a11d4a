#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QLineEdit;

// Passes every typed character of a line edit through a chain of keystroke filters (each takes a character code and
// returns the code to insert, 0 to drop the key), the way entry fields filter their input. Editing keys (codes 0-32
// such as backspace and Enter) pass the filters like any other code. Characters above 255 are dropped.
using KeyFilterFn = std::function<int(int)>;

// Installs the chain on `box` (owned by the box). Replaces a chain installed before.
void InstallKeyFilters(QLineEdit* box, std::vector<KeyFilterFn> chain);
// Runs a chain over one character code, as the installed filter does.
int RunKeyFilters(const std::vector<KeyFilterFn>& chain, int code);
