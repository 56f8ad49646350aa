#pragma once

#include "ui/Binding.h"
#include "ui/FlexWrapLayout.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

// Pick one of a short list: one view per choice, flowing in wrapping rows inside a vertical
// scroll area without indicators. A click on a choice selects it (a click never clears the
// selection). The selected index lives with the owner, behind the binding. With the keyboard
// focus, the arrow keys select the previous or next choice and Space selects the focused one.
class RadioGroup : public QWidget {
    Q_OBJECT
public:
    // Builds the view of choice `index`; `isSelected` is index == selectedIndex.
    using Content = std::function<QWidget*(int index, bool isSelected)>;

    RadioGroup(int count, Binding<std::optional<int>> selectedIndex, qreal hSpacing, qreal vSpacing, Content content,
               QWidget* parent = nullptr);

    // Over a list of elements: `content` is called with (element, index, isSelected).
    template <typename T, typename Builder>
    static RadioGroup* make(QList<T> data, Binding<std::optional<int>> selectedIndex, qreal hSpacing, qreal vSpacing,
                            Builder content, QWidget* parent = nullptr)
    {
        const int count = int(data.size());
        return new RadioGroup(count, std::move(selectedIndex), hSpacing, vSpacing,
                              [data = std::move(data), content](int index, bool isSelected) -> QWidget* {
                                  return content(data.at(index), index, isSelected);
                              },
                              parent);
    }

    std::optional<int> selectedIndex() const { return m_selectedIndex.value(); }
    // Rebuilds the choices (after the owner changed the selection).
    void reload();
    int focusIndex() const { return m_focusIndex; }
    QWidget* itemView(int index) const { return m_views.value(index); }
    FlexWrapLayout* flowLayout() const { return m_flow; }
    QScrollArea* scrollArea() const { return m_scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectedIndexChanged(std::optional<int> index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index);

    int m_count;
    Binding<std::optional<int>> m_selectedIndex;
    Content m_content;
    int m_focusIndex = 0;
    QScrollArea* m_scroll;
    QWidget* m_container;
    FlexWrapLayout* m_flow;
    QList<QWidget*> m_views;
};
