#pragma once

#include <QPointer>
#include <QWidget>

// A window without a title bar whose content sits on a clear background inside rounded
// corners of 10 points. It may become active like any ordinary window.
class NoTitleBarWindow : public QWidget {
    Q_OBJECT
public:
    explicit NoTitleBarWindow(QWidget* parent = nullptr);

    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_contentView; }
    static constexpr double cornerRadius = 10.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_contentView;
};
