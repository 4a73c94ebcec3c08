#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// A request is "activate\n", optionally followed by "open\n" and the file's
// path (local encoding, to the end of the request). The sender closes its
// end when the request is complete.
const char activate_message[] = "activate\n";
const char open_message[] = "open\n";
// Longer requests are not ours: they are dropped unread.
const qint64 max_request = 64 * 1024;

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
            auto* request = new QByteArray;
            connect(s, &QLocalSocket::readyRead, this, [s, request] {
                if (request->size() + s->bytesAvailable() > max_request) {
                    request->clear();
                    s->abort();
                    return;
                }
                request->append(s->readAll());
            });
            // The whole request is known once the sender has closed its end.
            connect(s, &QLocalSocket::disconnected, this, [this, s, request] {
                request->append(s->readAll());
                if (request->size() <= max_request) take_request(*request);
                delete request;
                s->deleteLater();
            });
        }
    });
    return true;
}

void SingleInstance::take_request(const QByteArray& request) {
    // Any other text is ignored.
    if (!request.startsWith(activate_message)) return;
    emit activation_requested();
    QByteArray rest = request.mid(int(sizeof activate_message) - 1);
    if (!rest.startsWith(open_message)) return;
    QString file = QString::fromLocal8Bit(rest.mid(int(sizeof open_message) - 1));
    if (!file.isEmpty()) emit open_requested(file);
}

bool SingleInstance::hand_over(const QString& file) {
    QLocalSocket s;
    s.connectToServer(name_);
    if (!s.waitForConnected(2000)) return false;
    QByteArray request(activate_message);
    if (!file.isEmpty()) request += open_message + file.toLocal8Bit();
    s.write(request);
    bool ok = s.waitForBytesWritten(2000);
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(1000);
    return ok;
}
