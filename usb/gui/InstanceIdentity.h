#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "usb/InstanceSocket.h"

class QWidget;

// Every running copy of the program has a non-zero 32-bit identity, which it writes as host ID into the board it
// uses. Each copy listens on a Unix socket named after its identity in the user's run-time folder
// (UserRuntimeFolder), greets every connection with its name as every owner does (OwnerGreeting), and answers one
// request, "flash": its main window asks for the user's attention. The board selection dialog sends it to the copy
// that owns a board. Only connections from the same user are heard.

// This copy's identity (chosen on first use; unique among the copies running for this user).
uint32_t InstanceID();
// The socket name of the copy with identity `id` (a file name in the run-time folder).
QString InstanceSocketName(uint32_t id);
// Asks the copy with identity `id` to flash its window. Returns false when no copy of that identity listens.
bool RequestFlash(uint32_t id);

// The listening end. Start-up creates one for the main window.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // Listens under InstanceID() as the owner called `name`; `window` is flashed on request (may be nullptr).
  InstanceServer(QWidget* window, const std::string& name, QObject* parent = nullptr);
  ~InstanceServer() override;
  bool Listening() const { return listener_->Listening(); }

 signals:
  void FlashRequested();

 private:
  void Flash();

  QWidget* window_;
  // Heard on a thread of its own, so that a copy busy with its board still answers; the request comes here as an
  // event.
  std::unique_ptr<InstanceListener> listener_;
};
