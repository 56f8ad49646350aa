#pragma once

#include <QObject>
#include <QString>

// The process's default notification centre: named notifications posted by one
// service and observed by others on the main thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    // Delivers `name` (with the posting object, which may be null) to every observer.
    void post(const QString& name, QObject* object = nullptr);

Q_SIGNALS:
    void posted(const QString& name, QObject* object);

private:
    NotificationCenter() = default;
};
