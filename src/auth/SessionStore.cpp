/*
 * Keeps the entry in an optional for the object's lifetime; each call finishes at once, calling
 * `done` before returning.
 */
#include "auth/SessionStore.h"

void InMemorySessionStore::load(std::function<void(std::optional<QByteArray>)> done)
{
    if (done)
        done(m_data);
}

void InMemorySessionStore::save(const QByteArray& data, std::function<void()> done)
{
    m_data = data;
    ++m_saveCount;
    if (done)
        done();
}

void InMemorySessionStore::remove(std::function<void()> done)
{
    m_data.reset();
    if (done)
        done();
}
