/*
 * Advances the shared page index one step, stopping at the last page.
 */
#include "onboarding/PageModel.h"

PageModel::PageModel(int pageCount, QObject* parent)
    : QObject(parent)
    , m_pageCount(pageCount)
{
}

void PageModel::next()
{
    if (m_index + 1 >= m_pageCount)
        return;
    ++m_index;
    Q_EMIT indexChanged(m_index);
}
