#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <memory>

class QHBoxLayout;

// How a styled button draws itself for its state. The states come from the button: its
// enabled state, the toolkit's pressed state and its own hover state.
class ButtonStyle {
public:
    struct State {
        bool enabled = true;
        bool pressed = false;
        bool hovered = false;
    };

    virtual ~ButtonStyle();
    // Draws the plate behind the label and the wash over it.
    virtual void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const = 0;
    virtual void paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const;
    // The label's colour; none keeps the colour the label inherits.
    virtual std::optional<QColor> foreground(const State& state) const;
    // Padding around the label.
    virtual QMargins padding() const { return {}; }
    // The button's size for a label of `label` size (padding included).
    virtual QSize sizeFor(const QSize& label) const;
    // Whether the button fills the space it is offered.
    virtual bool fillsOfferedSpace() const { return false; }
    // The area that takes clicks and hover.
    virtual QPainterPath hitShape(const QRectF& rect) const;
};

// Rounded rectangles with continuous corners are drawn as plain rounded rectangles.
QPainterPath roundedRect(const QRectF& rect, qreal radius);
QPainterPath capsule(const QRectF& rect);

// The primary action: an accent plate with a white label; washes of white for hover, press
// and the disabled look (which wins over the others).
class MainButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    void paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const override;
    std::optional<QColor> foreground(const State& state) const override;
    bool fillsOfferedSpace() const override { return true; }
    static QColor overlayColor(const State& state);
};

// Secondary actions: a light grey plate (radius 6) under a white wash (radius 8).
class SimpleButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    void paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const override;
    bool fillsOfferedSpace() const override { return true; }
    static QColor overlayColor(const State& state);
};

// Small icon buttons: no plate until hovered or pressed; at least 28 wide, always 28 high.
class BorderlessButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    QSize sizeFor(const QSize& label) const override;
    static QColor plateColor(const State& state);
};

// A button drawn by a ButtonStyle. Its label is its text and icon, or a content widget.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    StyledButton(const QString& text, std::shared_ptr<ButtonStyle> style, QWidget* parent = nullptr);
    // A button whose label is `content` (it receives no mouse events of its own).
    StyledButton(QWidget* content, std::shared_ptr<ButtonStyle> style, QWidget* parent = nullptr);

    const ButtonStyle& buttonStyle() const { return *m_style; }
    bool isHovered() const { return m_hovered; }
    ButtonStyle::State state() const;
    void setLabelFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    QSize labelSize() const;

    std::shared_ptr<ButtonStyle> m_style;
    QWidget* m_content = nullptr;
    bool m_hovered = false;
};
