#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// Calls `becomeKey` when its window becomes active and `beforeClose` when it is about to
// close; an absent callback is skipped.
class WindowDelegate : public QObject {
    Q_OBJECT
public:
    WindowDelegate(QWidget* window, std::function<void()> becomeKey, std::function<void()> beforeClose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_becomeKey;
    std::function<void()> m_beforeClose;
};
