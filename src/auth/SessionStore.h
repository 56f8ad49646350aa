#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Where the hosted-auth client keeps its session between launches. The whole session is one
// entry, written in one piece, so a reader never sees half of an old and half of a new one.
// Operations may complete later; callbacks come on the main thread in the order of the calls.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The stored entry, or none when nothing is stored (or it cannot be read).
    virtual void load(std::function<void(std::optional<QByteArray>)> done) = 0;
    // Replaces the stored entry.
    virtual void save(const QByteArray& data, std::function<void()> done = {}) = 0;
    // Forgets the stored entry.
    virtual void remove(std::function<void()> done = {}) = 0;
};

// Keeps the entry for the life of the object only: tests, and the fallback when the
// desktop has no keyring.
class InMemorySessionStore final : public SessionStore {
public:
    void load(std::function<void(std::optional<QByteArray>)> done) override;
    void save(const QByteArray& data, std::function<void()> done = {}) override;
    void remove(std::function<void()> done = {}) override;

    const std::optional<QByteArray>& data() const { return m_data; }
    void setData(std::optional<QByteArray> data) { m_data = std::move(data); }
    int saveCount() const { return m_saveCount; }

private:
    std::optional<QByteArray> m_data;
    int m_saveCount = 0;
};
