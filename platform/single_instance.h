// One running copy of the program: the first copy holds an exclusive lock on
// a file in a folder that only this user may enter (released by the system
// when the process ends, so a crashed copy never blocks the next) and
// listens on a local socket in the same folder; a later copy that may not
// run asks the first one over that socket to restore and raise its main
// window, and to open the file it was given, then ends.
//
// The folder is the user's runtime folder ($XDG_RUNTIME_DIR), or, where
// there is none, "zelmoranthe-<uid>" in the temporary folder, made so that
// only the user may enter it. A folder that others may enter is not used:
// another user could take the name and receive this user's requests.
#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the mark that a copy runs ("ZelmorantheMutexString").
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;
    // Takes the lock; false when another copy holds it. Without a folder
    // for the lock every copy counts as the first.
    bool acquire();
    // Starts listening for hand-overs (the first copy).
    bool listen();
    // Asks the running copy to come to the front and, when `file` is not
    // empty, to open it (an absolute path); true when it took the request.
    bool hand_over(const QString& file = QString());
    // Why the last of the steps above failed, in words for the user.
    QString problem() const { return problem_; }

signals:
    // A later copy asked this one to come to the front.
    void activation_requested();
    // A later copy was started with this file (an absolute path).
    void open_requested(const QString& file);

private:
    QString socket_path() const { return folder_ + "/" + name_; }
    void take_connection(QLocalSocket* s);
    void take_request(const QByteArray& request);

    QString name_;
    QString folder_;  // empty when there is no private folder
    QString problem_;
    int lock_fd_ = -1;
    QLocalServer* server_ = nullptr;
};
