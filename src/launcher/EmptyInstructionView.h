#pragma once

#include <QWidget>

class QLabel;

// Shown in place of the menu list when no menu is left: Return runs what was typed as a
// free instruction. The hint stays in the middle of whatever space the list would take.
class EmptyInstructionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int keyCapSize = 24;

    explicit EmptyInstructionView(QWidget* parent = nullptr);

    QLabel* keyCap() const { return m_keyCap; }
    QLabel* hint() const { return m_hint; }

private:
    QLabel* m_keyCap;
    QLabel* m_hint;
};
