#pragma once

#include "ui/ButtonStyles.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

// One key cap of an action button: a text ("TAB", "↩") or a symbol image ("shift").
struct KeyType {
    enum class Kind { text, image };
    Kind kind = Kind::text;
    QString value;
    static KeyType text(const QString& value) { return {Kind::text, value}; }
    static KeyType image(const QString& value) { return {Kind::image, value}; }
};

enum class TextOn { left, right };

// Draws one key cap: a text cap is at least 20 wide (plus 4 points each side for texts of
// more than one character) and 20 high; an image cap is 20 × 20.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const KeyType& key, QWidget* parent = nullptr);
    const KeyType& key() const { return m_key; }
    QSize sizeHint() const override;
    static QColor foregroundColor();            // sRGB 104, 110, 125
    QColor backgroundColor() const;             // text: 142, 142, 147 at 0.2; image: gray 0.2

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeyType m_key;
};

// The fill of the action button styles: clear as a label, gray 0.3 pressed, 0.1 hovered.
QColor actionButtonFill(bool asLabel, const ButtonStyle::State& state);

// A rounded plate (radius 6) around the label padded by 4.
class ActionButtonStyle final : public ButtonStyle {
public:
    explicit ActionButtonStyle(bool asLabel = false) : m_asLabel(asLabel) {}
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    QMargins padding() const override { return {4, 4, 4, 4}; }
    bool asLabel() const { return m_asLabel; }

private:
    bool m_asLabel;
};

// A capsule outlined in gray 0.2 around the label padded 12 × 4.
class CapsuleActionButtonStyle final : public ButtonStyle {
public:
    explicit CapsuleActionButtonStyle(bool asLabel = false) : m_asLabel(asLabel) {}
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    QMargins padding() const override { return {12, 4, 12, 4}; }
    QPainterPath hitShape(const QRectF& rect) const override { return capsule(rect); }

private:
    bool m_asLabel;
};

// Sets a tooltip only when there is a help text; otherwise the view keeps none.
void applyConditionalHelp(QWidget* view, const std::optional<QString>& helpText);

// A small button that shows what it does and which keys trigger it: an optional title (with
// an optional image before it) and a row of key caps. It never takes keyboard focus.
class ActionButton : public StyledButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title;
        QIcon leadingImage; // drawn only together with a title
        QList<KeyType> keys;
        TextOn textOn = TextOn::left;
        std::optional<QKeySequence> shortcut;
        std::optional<QString> helpText;
        std::function<void()> action;
    };

    ActionButton(Options options, std::shared_ptr<ButtonStyle> style = std::make_shared<ActionButtonStyle>(),
                 QWidget* parent = nullptr);

    const Options& options() const { return m_options; }
    QList<KeyCap*> keyCaps() const { return m_caps; }
    // The title's label; null without a title.
    QWidget* titleGroup() const { return m_titleGroup; }

private:
    static QWidget* buildLabel(const Options& options);

    Options m_options;
    QList<KeyCap*> m_caps;
    QWidget* m_titleGroup = nullptr;
};
