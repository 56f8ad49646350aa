#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

// Shows the one page at the selected index of a list, and nothing when the index is outside
// the list. Pages are matched by position: changing the list or the index makes the page
// again. It writes neither the list nor the index and takes no gestures.
class PageTabView : public QWidget {
    Q_OBJECT
public:
    explicit PageTabView(QWidget* parent = nullptr);

    template <typename T>
    void setData(QList<T> data, std::function<QWidget*(const T&)> content)
    {
        const int count = int(data.size());
        setPages(count, [data = std::move(data), content = std::move(content)](int index) {
            return content(data.at(index));
        });
    }
    // `count` pages, page `index` built by `content`.
    void setPages(int count, std::function<QWidget*(int index)> content);
    void setSelectionIndex(int index);
    int selectionIndex() const { return m_selectionIndex; }
    QWidget* currentPage() const { return m_page; }

private:
    void rebuild();

    int m_count = 0;
    int m_selectionIndex = 0;
    std::function<QWidget*(int)> m_content;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_page;
};
