#pragma once

#include "auth/SessionStore.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

// The session in the desktop keyring (Secret Service through QtKeychain). When the keyring
// cannot be used (no service, locked and refused, any other failure) the store says so once
// in the log and keeps the session in memory for the rest of the run: never in a plain file.
class KeychainSessionStore final : public QObject, public SessionStore {
    Q_OBJECT
public:
    KeychainSessionStore(QString service, QString key, QObject* parent = nullptr);
    ~KeychainSessionStore() override;

    void load(std::function<void(std::optional<QByteArray>)> done) override;
    void save(const QByteArray& data, std::function<void()> done = {}) override;
    void remove(std::function<void()> done = {}) override;

    // True once the keyring failed and the session lives in memory only.
    bool isMemoryOnly() const { return m_memoryOnly; }

private:
    // Keyring jobs run one after the other, so the last write is the one that stays.
    void enqueue(std::function<void()> operation);
    void finishOperation();
    void fallBackToMemory(const QString& reason);

    QString m_service;
    QString m_key;
    bool m_memoryOnly = false;
    InMemorySessionStore m_memory;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
};
