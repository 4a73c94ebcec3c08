// One running copy of the program: the first copy holds an exclusive lock on
// a file in the user's runtime directory (released by the system when the
// process ends, so a crashed copy never blocks the next) and listens on a
// local socket of the same name that only this user may reach; a later copy
// that may not run asks the first one over that socket to restore and raise
// its main window, and to open the file it was given, then ends.
#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the mark that a copy runs ("ZelmorantheMutexString").
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;
    // Takes the lock; false when another copy holds it.
    bool acquire();
    // Starts listening for hand-overs (the first copy).
    bool listen();
    // Asks the running copy to come to the front and, when `file` is not
    // empty, to open it (an absolute path); true when it took the request.
    bool hand_over(const QString& file = QString());

signals:
    // A later copy asked this one to come to the front.
    void activation_requested();
    // A later copy was started with this file (an absolute path).
    void open_requested(const QString& file);

private:
    void take_request(const QByteArray& request);

    QString name_;
    QString lock_path_;
    int lock_fd_ = -1;
    QLocalServer* server_ = nullptr;
};
