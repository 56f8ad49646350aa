#include "settings/FeedbackWindow.h"

#include <QLabel>
#include <QVBoxLayout>

FeedbackWindow::FeedbackWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feedback"));
    setWindowTitle(QString());
    resize(400, 200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Send Feedback"), this));
}
