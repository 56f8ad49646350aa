#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

// A row of the welcome pages' forms: a medium-weight title with an optional caption below
// it at the leading edge, and a control at the trailing edge.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control,
               QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Null when the row has no subtitle.
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* control() const { return m_control; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_control = nullptr;
};
