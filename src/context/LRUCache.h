#pragma once

#include "core/NotificationCenter.h"

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

// Name of the notification that empties every cache (the hook for a memory-pressure handler).
inline constexpr const char* LRUCacheMemoryWarningNotification = "LRUCacheMemoryWarningNotification";

// A thread-safe least-recently-used cache bounded by the number of entries and by the sum
// of the entries' costs. Both limits are inclusive; eviction drops the least recently read
// or written entries first.
template <class Key, class Value>
class LRUCache {
public:
    // One node of the list from the least to the most recently used entry. The map owns
    // the nodes; the links do not.
    struct Container {
        Value value;
        qint64 cost = 0;
        Key key;
        Container* prev = nullptr;
        Container* next = nullptr;
    };

    // Registers for "LRUCacheMemoryWarningNotification" on `notificationCenter` (none: on nothing).
    LRUCache(qint64 totalCostLimit = std::numeric_limits<qint64>::max(),
             qint64 countLimit = std::numeric_limits<qint64>::max(),
             NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter())
        : m_totalCostLimit(totalCostLimit), m_countLimit(countLimit)
    {
        if (notificationCenter) {
            m_token = std::make_unique<QObject>();
            // Delivered on the posting thread; the token's destruction ends the registration.
            QObject::connect(notificationCenter, &NotificationCenter::posted, m_token.get(),
                             [this](const QString& name, QObject*) {
                                 if (name == QLatin1String(LRUCacheMemoryWarningNotification))
                                     removeAll();
                             },
                             Qt::DirectConnection);
        }
    }
    ~LRUCache() { m_token.reset(); }
    LRUCache(const LRUCache&) = delete;
    LRUCache& operator=(const LRUCache&) = delete;

    // A hit makes the entry the most recent.
    std::optional<Value> value(const Key& key)
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        Container* node = it->second.get();
        unlink(node);
        append(node);
        return node->value;
    }

    // Inserts or replaces the entry and makes it the most recent; no value removes the key.
    void setValue(const std::optional<Value>& value, const Key& key, qint64 cost = 0)
    {
        if (!value) {
            removeValue(key);
            return;
        }
        {
            const std::lock_guard lock(m_lock);
            Container* node = nullptr;
            const auto it = m_values.find(key);
            if (it != m_values.end()) {
                node = it->second.get();
                node->value = *value;
                m_totalCost -= node->cost;
                node->cost = cost;
                unlink(node);
            } else {
                auto created = std::make_unique<Container>(Container{*value, cost, key, nullptr, nullptr});
                node = created.get();
                m_values.emplace(key, std::move(created));
            }
            append(node);
            m_totalCost += cost;
        }
        clean();
    }

    std::optional<Value> removeValue(const Key& key)
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        std::unique_ptr<Container> node = std::move(it->second);
        m_values.erase(it);
        unlink(node.get());
        m_totalCost -= node->cost;
        return std::move(node->value);
    }

    void removeAll()
    {
        const std::lock_guard lock(m_lock);
        std::unordered_map<Key, std::unique_ptr<Container>, Hasher>().swap(m_values);
        m_head = nullptr;
        m_tail = nullptr;
        m_totalCost = 0;
    }

    // Read under the lock: another thread may be inserting at the same time.
    qint64 count() const
    {
        const std::lock_guard lock(m_lock);
        return qint64(m_values.size());
    }
    bool isEmpty() const { return count() == 0; }
    qint64 totalCost() const
    {
        const std::lock_guard lock(m_lock);
        return m_totalCost;
    }

    qint64 totalCostLimit() const
    {
        const std::lock_guard lock(m_lock);
        return m_totalCostLimit;
    }
    void setTotalCostLimit(qint64 limit)
    {
        {
            const std::lock_guard lock(m_lock);
            m_totalCostLimit = limit;
        }
        clean();
    }
    qint64 countLimit() const
    {
        const std::lock_guard lock(m_lock);
        return m_countLimit;
    }
    void setCountLimit(qint64 limit)
    {
        {
            const std::lock_guard lock(m_lock);
            m_countLimit = limit;
        }
        clean();
    }

    // From the least to the most recently used entry.
    QList<Key> allKeys() const
    {
        const std::lock_guard lock(m_lock);
        QList<Key> keys;
        for (const Container* node = m_head; node; node = node->next)
            keys.append(node->key);
        return keys;
    }
    QList<Value> allValues() const
    {
        const std::lock_guard lock(m_lock);
        QList<Value> values;
        for (const Container* node = m_head; node; node = node->next)
            values.append(node->value);
        return values;
    }

private:
    struct Hasher {
        size_t operator()(const Key& key) const { return size_t(qHash(key)); }
    };

    void clean()
    {
        const std::lock_guard lock(m_lock);
        while (m_totalCost > m_totalCostLimit || qint64(m_values.size()) > m_countLimit) {
            Container* node = m_head;
            if (!node)
                break;
            unlink(node);
            m_totalCost -= node->cost;
            const Key key = node->key; // a copy: erasing destroys the node that holds it
            m_values.erase(key);
        }
    }

    void unlink(Container* node)
    {
        if (node == m_head)
            m_head = node->next;
        if (node == m_tail)
            m_tail = node->prev;
        if (node->prev)
            node->prev->next = node->next;
        if (node->next)
            node->next->prev = node->prev;
        node->prev = nullptr;
        node->next = nullptr;
    }

    void append(Container* node)
    {
        if (!m_head)
            m_head = node;
        node->prev = m_tail;
        if (m_tail)
            m_tail->next = node;
        m_tail = node;
    }

    std::unordered_map<Key, std::unique_ptr<Container>, Hasher> m_values;
    Container* m_head = nullptr;
    Container* m_tail = nullptr;
    mutable std::mutex m_lock;
    std::unique_ptr<QObject> m_token;
    qint64 m_totalCost = 0;
    qint64 m_totalCostLimit;
    qint64 m_countLimit;
};
