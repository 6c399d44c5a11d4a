#pragma once

#include <QObject>
#include <cstdint>

class QLocalServer;
class QWidget;

// Every running copy of the program has a non-zero 32-bit identity, which it writes as host ID into the board it
// uses. Each copy listens on a local socket named after its identity and answers one request, "flash": its main
// window asks for the user's attention. The board selection dialog sends it to the copy that owns a board.

// This copy's identity (chosen on first use; unique among the copies running for this user).
uint32_t InstanceID();
// The local socket name of the copy with identity `id`.
QString InstanceSocketName(uint32_t id);
// Asks the copy with identity `id` to flash its window. Returns false when no copy of that identity listens.
bool RequestFlash(uint32_t id);

// The listening end. Start-up creates one for the main window.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // Listens under InstanceID(); `window` is flashed on request (may be nullptr).
  explicit InstanceServer(QWidget* window, QObject* parent = nullptr);
  ~InstanceServer() override;
  bool Listening() const;

 signals:
  void FlashRequested();

 private:
  void OnConnection();
  QLocalServer* server_;
  QWidget* window_;
};
