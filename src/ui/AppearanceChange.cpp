#include "ui/AppearanceChange.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

AppearanceChange::AppearanceChange()
{
    // Qt announces a new application palette to the application object itself once every
    // widget has been told; the filter only compares the event's type.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool AppearanceChange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        notify();
    return false;
}

AppearanceChange& AppearanceChange::shared()
{
    static AppearanceChange* instance = new AppearanceChange;
    return *instance;
}

void AppearanceChange::notify()
{
    Q_EMIT changed();
    // Views that paint with colours read when painting: show the new ones at once. Hidden
    // windows paint afresh when they are shown.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->update();
    }
}

void AppearanceChange::follow(QObject* owner, std::function<void()> apply)
{
    apply();
    connect(&shared(), &AppearanceChange::changed, owner, std::move(apply));
}

void AppearanceChange::followTextColors(QWidget* field)
{
    follow(field, [field] {
        QPalette palette = field->palette();
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText, QPalette::WindowText}) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setColor(group, role, QApplication::palette().color(group, role));
        }
        field->setPalette(palette);
    });
}

void AppearanceChange::setColor(QWidget* widget, QPalette::ColorRole role, std::function<QColor()> color)
{
    follow(widget, [widget, role, color = std::move(color)] {
        QPalette palette = widget->palette();
        palette.setColor(role, color());
        widget->setPalette(palette);
    });
}
