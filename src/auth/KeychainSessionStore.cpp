#include "auth/KeychainSessionStore.h"

#include "core/Log.h"

#include <qt6keychain/keychain.h>

KeychainSessionStore::KeychainSessionStore(QString service, QString key, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_key(std::move(key))
{
}

KeychainSessionStore::~KeychainSessionStore() = default;

void KeychainSessionStore::enqueue(std::function<void()> operation)
{
    m_queue.push_back(std::move(operation));
    if (m_running)
        return;
    m_running = true;
    auto next = std::move(m_queue.front());
    m_queue.pop_front();
    next();
}

void KeychainSessionStore::finishOperation()
{
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    auto next = std::move(m_queue.front());
    m_queue.pop_front();
    next();
}

void KeychainSessionStore::fallBackToMemory(const QString& reason)
{
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    // The keyring's own error text names the failure, never the secret.
    QLOG_WARNING(QStringLiteral("The desktop keyring is not available (%1); the session is kept in memory "
                                "until the program quits")
                     .arg(reason));
}

// Jobs have no parent: a keyring call still on its way when the store goes must finish (and
// delete itself) on its own; the store's completion handlers go with the store.

void KeychainSessionStore::load(std::function<void(std::optional<QByteArray>)> done)
{
    enqueue([this, done = std::move(done)] {
        if (m_memoryOnly) {
            m_memory.load(done);
            finishOperation();
            return;
        }
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(m_key);
        connect(job, &QKeychain::Job::finished, this, [this, job, done] {
            std::optional<QByteArray> data;
            if (job->error() == QKeychain::NoError)
                data = job->binaryData();
            else if (job->error() != QKeychain::EntryNotFound)
                fallBackToMemory(job->errorString());
            if (done)
                done(data);
            finishOperation();
        });
        job->start();
    });
}

void KeychainSessionStore::save(const QByteArray& data, std::function<void()> done)
{
    enqueue([this, data, done = std::move(done)] {
        if (m_memoryOnly) {
            m_memory.save(data, done);
            finishOperation();
            return;
        }
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(m_key);
        job->setBinaryData(data);
        connect(job, &QKeychain::Job::finished, this, [this, job, data, done] {
            if (job->error() != QKeychain::NoError) {
                fallBackToMemory(job->errorString());
                m_memory.save(data);
                // An older session may still sit in the keyring; a later launch must not
                // pick up a refresh token that this run has already spent.
                auto* cleanup = new QKeychain::DeletePasswordJob(m_service);
                cleanup->setAutoDelete(true);
                cleanup->setInsecureFallback(false);
                cleanup->setKey(m_key);
                cleanup->start();
            }
            if (done)
                done();
            finishOperation();
        });
        job->start();
    });
}

void KeychainSessionStore::remove(std::function<void()> done)
{
    enqueue([this, done = std::move(done)] {
        // The memory copy goes in every case: after a fallback it is the live session.
        m_memory.remove();
        if (m_memoryOnly) {
            if (done)
                done();
            finishOperation();
            return;
        }
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(m_key);
        connect(job, &QKeychain::Job::finished, this, [this, job, done] {
            if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
                fallBackToMemory(job->errorString());
            if (done)
                done();
            finishOperation();
        });
        job->start();
    });
}
