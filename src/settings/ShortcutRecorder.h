#pragma once

#include "context/GlobalShortcutName.h"
#include "platform/EventMonitors.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// Records the key combination of a named global shortcut. Clicking the field starts a
// recording: the next key pressed with Ctrl, Alt or Super (Shift may be added) becomes the
// shortcut, Esc cancels and Backspace or Delete clears it; the small cross clears it too.
// A combination that another program holds, or that another action of this program uses,
// is refused with a message, and the previous shortcut keeps working.
// Otherwise the combination is stored under the name, its hot key moves at once, and
// `onChange` runs with it (none when cleared).
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(const GlobalShortcutName& name,
                     std::function<void(const std::optional<GlobalShortcut>&)> onChange,
                     QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    const GlobalShortcutName& name() const { return m_name; }
    bool isRecording() const { return m_monitor.has_value(); }
    // The text the field shows now.
    QString displayText() const;
    // The refusal shown now; empty when there is none.
    QString message() const;
    // The refusal's label. The host lays it out under the row that holds the field, across the
    // row's width: beside a fixed-width field a sentence would wrap into a narrow column. The
    // recorder only sets its text and shows or hides it.
    QLabel* messageLabel() const;
    QToolButton* clearButton() const { return m_clear; }

    void startRecording();
    void stopRecording();
    // What a recorded key does: the outcome the user sees (used by the key monitor).
    void record(const GlobalShortcut& shortcut);
    void clear();

    // How a combination is written for the user: "Ctrl+Shift+Space".
    static QString text(const GlobalShortcut& shortcut);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<platform::Event> handleKey(const platform::Event& event);
    void store(const std::optional<GlobalShortcut>& shortcut);
    void showMessage(const QString& message);
    // Shows what the recording state and the stored shortcut are now: the cross, and the field
    // painted again. Called where either changes, never from a paint.
    void refresh();
    // Puts the cross at the field's trailing end; the field follows the widget's size.
    void placeClearButton();
    QRect fieldRect() const;

    GlobalShortcutName m_name;
    std::function<void(const std::optional<GlobalShortcut>&)> m_onChange;
    std::optional<platform::MonitorToken> m_monitor;
    QPointer<QLabel> m_message; // laid out, and so owned, by the host's row
    QToolButton* m_clear = nullptr;
};
