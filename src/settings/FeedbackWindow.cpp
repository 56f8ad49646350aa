#include "settings/FeedbackWindow.h"

#include "settings/FeedbackModel.h"
#include "settings/FeedbackView.h"

#include <QVBoxLayout>

FeedbackWindow::FeedbackWindow(QWidget* parent)
    : FeedbackWindow(FeedbackModel::shared(), parent)
{
}

FeedbackWindow::FeedbackWindow(FeedbackModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("feedback"));
    setWindowTitle(QString());
    // Closing discards the window and its native buffers; the text and the rating wait in
    // the shared model for the next one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new FeedbackView(model, this);
    layout->addWidget(m_view);
}
