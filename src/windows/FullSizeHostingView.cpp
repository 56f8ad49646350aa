/*
 * Lays the given root view into a vertical layout with no margins or spacing, so it fills this
 * widget.
 */
#include "windows/FullSizeHostingView.h"

#include <QVBoxLayout>

FullSizeHostingView::FullSizeHostingView(QWidget* rootView, QWidget* parent)
    : QWidget(parent)
    , m_rootView(rootView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (rootView)
        layout->addWidget(rootView);
}
