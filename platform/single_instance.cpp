#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const char activate_message[] = "activate\n";

QString runtime_dir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name), lock_path_(runtime_dir() + "/" + name + ".lock") {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool SingleInstance::acquire() {
    if (lock_fd_ >= 0) return true;
    int fd = open(lock_path_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;  // no place for a lock: do not keep the user from working
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lock_fd_ = fd;
    return true;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Only this user may connect; a stale socket of a crashed copy is removed
    // (we hold the lock, so no other copy owns it).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Any other text is ignored: the only request is to come forward.
                if (s->readAll().startsWith(activate_message)) emit activation_requested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::hand_over() {
    QLocalSocket s;
    s.connectToServer(name_);
    if (!s.waitForConnected(2000)) return false;
    s.write(activate_message);
    bool ok = s.waitForBytesWritten(2000);
    s.waitForDisconnected(1000);
    return ok;
}
