#pragma once

#include <QObject>
#include <QPalette>
#include <functional>

class QWidget;

// The one way views follow a switch between light and dark. The desktop hands Qt a new
// application palette (or a test forces an appearance); `changed` is then emitted once, after
// every widget's own palette has been resolved again. Views paint with colours they read when
// painting; where a colour has to be handed to a child (a label's palette, a tinted pixmap, a
// shadow effect) it is handed over through `follow`, never kept from construction. Hidden views
// follow too, so a page built in light and shown after a switch shows dark.
class AppearanceChange : public QObject {
    Q_OBJECT
public:
    static AppearanceChange& shared();

    // Runs `apply` now and after each change, for as long as `owner` lives. `apply` reads the
    // application's palette or the named colours, not a widget's own palette, which Qt may not
    // have resolved again yet when the change is announced.
    static void follow(QObject* owner, std::function<void()> apply);
    // Keeps the text and placeholder colours of a field styled by a style sheet (which keeps
    // the palette it found) at the application's.
    static void followTextColors(QWidget* field);
    // Keeps `role` of `widget`'s palette (all colour groups) at `color()`, read now, after each
    // change and whenever someone else (a platform theme) sets the widget's palette; setting a
    // role again replaces its colour.
    static void setColor(QWidget* widget, QPalette::ColorRole role, std::function<QColor()> color);

    // Announces a change (the palette watcher and the test override call it).
    void notify();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceChange();
};
