#pragma once
// Answers a modal dialog from inside a test: the step that opens it blocks in the dialog's event loop, where the
// queued action finds the dialog and works it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

// Runs `act` on the modal dialog of type D as soon as the next modal dialog is shown.
template <typename D>
void OnModalDialog(std::function<void(D&)> act) {
  QTimer::singleShot(0, [act] {
    auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    act(*d);
  });
}
