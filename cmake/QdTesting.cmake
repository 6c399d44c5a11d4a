# Helpers for the test executables; each test area calls these from its own CMakeLists.txt.

set(QD_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "QT_QPA_PLATFORM=offscreen"
  "QD_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The headers every core test parses, precompiled once (with an empty unit) and reused by each core test.
add_library(qd_core_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/common/pch_anchor.cpp)
target_link_libraries(qd_core_test_pch PRIVATE qd4107chip GTest::gtest GTest::gmock)
target_precompile_headers(qd_core_test_pch PRIVATE ${QD_CORE_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# qd_add_core_test(name source...): a GoogleTest executable on the core library.
function(qd_add_core_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qd4107chip GTest::gtest GTest::gtest_main GTest::gmock)
  qd_reuse_pch(${name} qd_core_test_pch)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QD_TEST_ENV}" TIMEOUT 600)
endfunction()

# Every GUI test's main and built-in chart, compiled once and linked into each (with the chart view's objects, which
# an object library does not pass on to what links it), and the Qt and GoogleTest headers all of them parse,
# precompiled once with these two units and reused by each. Qt6::Test stays out of this target: it defines its
# test folder per target, and a definition that differs voids a precompiled header.
add_library(qd_gui_test_common OBJECT ${CMAKE_SOURCE_DIR}/tests/common/gui_test_main.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/common/BuiltInRampChart.cpp)
target_link_libraries(qd_gui_test_common PUBLIC qd4107gui qd4107rampchart_view GTest::gtest GTest::gmock)
target_precompile_headers(qd_gui_test_common PRIVATE ${QD_GUI_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# qd_add_gui_test(name source...): a GoogleTest executable on the GUI library, run on an offscreen QApplication
# (tests/common/gui_test_main.cpp creates it), with the ramp chart built in (tests/common/BuiltInRampChart.cpp).
# No moc step: test sources declare no QObject classes of their own (they connect lambdas).
function(qd_add_gui_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qd_gui_test_common qd4107rampchart_view Qt6::Test)
  qd_reuse_pch(${name} qd_gui_test_common)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QD_TEST_ENV}" TIMEOUT 600)
endfunction()
