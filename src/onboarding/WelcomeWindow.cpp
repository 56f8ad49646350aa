#include "onboarding/WelcomeWindow.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomeWindow::WelcomeWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(QString());
    setFixedSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Welcome to Quorbel"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
}
