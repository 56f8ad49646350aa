/*
 * Shows at most one page, built on demand for the selected index by a stored factory, in a
 * margin-free vertical layout. Both setPages and setSelectionIndex go through rebuild(), which
 * drops the old page and asks the factory again.
 */
#include "ui/PageTabView.h"

#include <QVBoxLayout>

PageTabView::PageTabView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void PageTabView::setPages(int count, std::function<QWidget*(int index)> content)
{
    m_count = count;
    m_content = std::move(content);
    rebuild();
}

void PageTabView::setSelectionIndex(int index)
{
    if (index == m_selectionIndex)
        return;
    m_selectionIndex = index;
    rebuild();
}

void PageTabView::rebuild()
{
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        // The page is deleted later rather than at once, so a page that triggered the change from
        // its own handler is still alive when that handler returns.
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (m_selectionIndex < 0 || m_selectionIndex >= m_count || !m_content)
        return;
    m_page = m_content(m_selectionIndex);
    if (m_page) {
        m_layout->addWidget(m_page, 0, Qt::AlignCenter);
        m_page->show();
    }
}
