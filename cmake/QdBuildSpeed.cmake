# Build time. Parsing Qt's and GoogleTest's headers is most of what a window or a GUI test costs to compile, so each
# family of targets parses them once into a precompiled header and reuses it; the Qt-free libraries compile as a few
# large units (unity builds). Neither changes what is compiled: the package build is the same release build, faster.

# The headers most windows include (counted over the window sources), and the standard ones under them.
set(QD_GUI_PCH_HEADERS
  <string> <vector> <functional> <optional> <memory> <algorithm>
  <QApplication> <QWidget> <QString> <QLabel> <QLineEdit> <QPushButton> <QCheckBox> <QRadioButton> <QComboBox>
  <QGroupBox> <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QDialog> <QMdiArea> <QMdiSubWindow> <QTimer> <QPainter>)
set(QD_CORE_PCH_HEADERS <string> <vector> <functional> <optional> <memory> <algorithm> <map> <sstream> <stdexcept>)

# qd_speed_up_library(target [UNITY] pch_headers...): a precompiled header of its own and, with UNITY, a unity build.
# In a unity build a file's unnamed namespace is shared with the files batched with it: two sources of one library
# cannot keep file-local helpers of one name (the compiler says which when they do).
function(qd_speed_up_library target)
  cmake_parse_arguments(arg "UNITY" "" "" ${ARGN})
  if(arg_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    target_precompile_headers(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# qd_reuse_pch(target from): the target parses nothing twice that `from` already precompiled. Both must be built
# with the same flags and definitions, which holds for test executables linking the same libraries.
function(qd_reuse_pch target from)
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()
