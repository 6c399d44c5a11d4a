#include "usb/gui/InstanceIdentity.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

namespace {

constexpr char kRequest[] = "flash\n";
constexpr int kRequestLength = sizeof(kRequest) - 1;
constexpr int kWaitMs = 300;

// An identity whose socket name answers nobody: a live copy would answer, a stale name is taken over.
uint32_t ChooseIdentity() {
  for (;;) {
    const uint32_t id = QRandomGenerator::system()->generate();
    if (id == 0) continue;
    QLocalSocket probe;
    probe.connectToServer(InstanceSocketName(id));
    if (!probe.waitForConnected(50)) return id;
  }
}

}  // namespace

uint32_t InstanceID() {
  static const uint32_t id = ChooseIdentity();
  return id;
}

QString InstanceSocketName(uint32_t id) { return QString("qd4107-instance-%1").arg(id); }

bool RequestFlash(uint32_t id) {
  if (id == 0) return false;
  QLocalSocket socket;
  socket.connectToServer(InstanceSocketName(id));
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(kRequest, kRequestLength);
  const bool sent = socket.waitForBytesWritten(kWaitMs);
  socket.disconnectFromServer();
  return sent;
}

InstanceServer::InstanceServer(QWidget* window, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), window_(window) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = InstanceSocketName(InstanceID());
  if (!server_->listen(name)) {
    // A socket file left behind by a copy that ended abnormally.
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
}

InstanceServer::~InstanceServer() { server_->close(); }

bool InstanceServer::Listening() const { return server_->isListening(); }

void InstanceServer::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // The one request there is; anything else, or more than it, ends the connection.
      if (socket->bytesAvailable() < kRequestLength) return;
      const QByteArray request = socket->read(kRequestLength);
      if (request == QByteArray(kRequest, kRequestLength)) {
        if (window_) QApplication::alert(window_, 0);
        emit FlashRequested();
      }
      socket->abort();
    });
  }
}
