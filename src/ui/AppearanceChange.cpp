#include "ui/AppearanceChange.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// The colours a view chose for roles of one widget's palette. They are put back after each
// appearance change and after each palette change of the widget itself: a platform theme may
// set its own palette on every widget once the change was announced, and the widget's own
// PaletteChange arrives after that.
class PaletteKeeper final : public QObject {
public:
    using Color = std::function<QColor(QPalette::ColorGroup)>;

    static PaletteKeeper& of(QWidget* widget)
    {
        for (QObject* child : widget->children()) {
            if (auto* keeper = dynamic_cast<PaletteKeeper*>(child))
                return *keeper;
        }
        return *new PaletteKeeper(widget);
    }

    // One colour per role: a role set again replaces the colour it had.
    void keep(QPalette::ColorRole role, Color color)
    {
        const auto same = [role](const auto& kept) { return kept.first == role; };
        if (auto kept = std::find_if(m_colors.begin(), m_colors.end(), same); kept != m_colors.end())
            kept->second = std::move(color);
        else
            m_colors.emplace_back(role, std::move(color));
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    explicit PaletteKeeper(QWidget* widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
        connect(&AppearanceChange::shared(), &AppearanceChange::changed, this, &PaletteKeeper::apply);
    }

    void apply()
    {
        // Setting the palette sends the widget a PaletteChange of its own, which lands here.
        if (m_applying)
            return;
        const QScopedValueRollback applying(m_applying, true);
        QPalette palette = m_widget->palette();
        for (const auto& [role, color] : m_colors) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setColor(group, role, color(group));
        }
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
    std::vector<std::pair<QPalette::ColorRole, Color>> m_colors;
    bool m_applying = false;
};

} // namespace

void AppearanceChange::followTextColors(QWidget* field)
{
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText, QPalette::WindowText}) {
        PaletteKeeper::of(field).keep(
            role, [role](QPalette::ColorGroup group) { return QApplication::palette().color(group, role); });
    }
}

void AppearanceChange::setColor(QWidget* widget, QPalette::ColorRole role, std::function<QColor()> color)
{
    PaletteKeeper::of(widget).keep(role, [color = std::move(color)](QPalette::ColorGroup) { return color(); });
}
