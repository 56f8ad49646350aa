#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// One section of a grouped form: an optional header above a rounded, lightly filled box
// whose rows are separated by thin lines. Each row shows a label at its leading edge and a
// control at its trailing edge, or one widget across the whole row.
class GroupedFormSection : public QWidget {
    Q_OBJECT
public:
    explicit GroupedFormSection(const QString& header = {}, QWidget* parent = nullptr);

    // A labelled row; returns the row. `below`, when given, lies under the label and the
    // control across the row's whole width (a control's note, such as why it refused an input).
    QWidget* addRow(const QString& label, QWidget* control, QWidget* below = nullptr);
    // A row that is the widget itself, with `below` under it as above.
    QWidget* addRow(QWidget* content, QWidget* below = nullptr);

    QLabel* headerLabel() const { return m_header; }
    int rowCount() const { return m_rows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_header = nullptr;
    QWidget* m_box = nullptr;
    QVBoxLayout* m_boxLayout = nullptr;
    int m_rows = 0;
};
