#pragma once

#include <QObject>

// The welcome pager's page model: the index of the page shown (0-based), shared by the pager
// and its pages. Pages only ever move it forwards, one step at a time.
class PageModel : public QObject {
    Q_OBJECT
public:
    explicit PageModel(int pageCount, QObject* parent = nullptr);

    int index() const { return m_index; }
    int pageCount() const { return m_pageCount; }
    // To index + 1; nothing on the last page.
    void next();

Q_SIGNALS:
    void indexChanged(int index);

private:
    int m_index = 0;
    int m_pageCount;
};
