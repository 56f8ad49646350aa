#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// Keeps one running program per user: a second start hands its URLs to the running one
// over a local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` identifies the socket (the bundle identifier plus the user id by default).
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName();

    // Hands `urls` to a running instance. Returns true when one took them (this process
    // should then exit), false when none is running.
    bool forwardToRunningInstance(const QStringList& urls, int timeoutMs = 1000) const;
    // Starts listening as the running instance. Returns false when the socket can't be made.
    bool listen();

Q_SIGNALS:
    // URLs another start of the program handed over.
    void urlsReceived(const QStringList& urls);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
