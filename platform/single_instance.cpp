#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// A request is "activate\n", optionally followed by "open\n" and the file's
// path (local encoding, to the end of the request). The sender closes its
// end when the request is complete.
const char activate_message[] = "activate\n";
const char open_message[] = "open\n";
// Longer requests are not ours: they are dropped unread.
const qint64 max_request = 64 * 1024;

// Why the folder is not this user's alone; null when it is a real
// directory (not a link) of this user that nobody else may enter.
const char* not_private(const QByteArray& path) {
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return "is not a folder";
    if (st.st_uid != getuid()) return "belongs to another user";
    if (st.st_mode & 077) return "may be entered by other users";
    return nullptr;
}

// The folder for the lock and the socket; empty, with *why said, when there
// is none that is this user's alone.
QString find_folder(QString* why) {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && !not_private(runtime)) return QFile::decodeName(runtime);
    QByteArray own = QFile::encodeName(QDir::tempPath()) + "/zelmoranthe-" + QByteArray::number(getuid());
    if (mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QString("the folder %1 cannot be made (%2)").arg(QFile::decodeName(own), strerror(errno));
        return QString();
    }
    const char* problem = not_private(own);
    if (!problem) return QFile::decodeName(own);
    *why = QString("the folder %1 %2").arg(QFile::decodeName(own), problem);
    return QString();
}

// The other end of the connection runs as this user.
bool peer_is_this_user(const QLocalSocket& s) {
    ucred peer;
    socklen_t size = sizeof peer;
    return getsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    folder_ = find_folder(&problem_);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool SingleInstance::acquire() {
    if (lock_fd_ >= 0 || folder_.isEmpty()) return true;  // no place for a lock: do not keep the user from working
    QString path = folder_ + "/" + name_ + ".lock";
    int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = QString("the lock %1 cannot be opened (%2)").arg(path, strerror(errno));
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lock_fd_ = fd;
    return true;
}

bool SingleInstance::listen() {
    // Only the copy that holds the lock may replace the socket.
    if (lock_fd_ < 0) return false;
    QString path = socket_path();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);  // left by a copy that crashed
    if (!server_->listen(path)) {
        problem_ = QString("no socket can be made at %1 (%2)").arg(path, server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) take_connection(s);
    });
    return true;
}

void SingleInstance::take_connection(QLocalSocket* s) {
    if (!peer_is_this_user(*s)) {
        s->abort();
        s->deleteLater();
        return;
    }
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
    if (folder_.isEmpty()) return false;
    QString path = socket_path();
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(2000)) {
        problem_ = QString("no running copy answers at %1 (%2)").arg(path, s.errorString());
        return false;
    }
    if (!peer_is_this_user(s)) {
        problem_ = QString("the socket %1 is held by another user").arg(path);
        return false;
    }
    QByteArray request(activate_message);
    if (!file.isEmpty()) request += open_message + file.toLocal8Bit();
    s.write(request);
    bool ok = s.waitForBytesWritten(2000);
    if (!ok) problem_ = QString("the running copy did not take the request (%1)").arg(s.errorString());
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(1000);
    return ok;
}
