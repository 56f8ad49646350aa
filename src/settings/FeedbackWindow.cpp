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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new FeedbackView(model, this);
    layout->addWidget(m_view);
}
