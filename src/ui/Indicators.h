#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;
class StyledButton;

// A red error banner with an optional action button; the message wraps and is never cut.
// The message is shown as plain text, whatever it contains.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(const QString& errorMessage, std::optional<QString> actionText = std::nullopt,
              std::function<void()> action = {}, QWidget* parent = nullptr);
    QLabel* messageLabel() const { return m_message; }
    // Shown only when both the text and the action were given.
    QAbstractButton* actionButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message;
    QPointer<QAbstractButton> m_button;
};

// "xmark.circle" at 12 points, semibold, in the surrounding text colour.
class ErrorIcon : public QLabel {
    Q_OBJECT
public:
    explicit ErrorIcon(QWidget* parent = nullptr);
};

// The image "refresh-cw", spinning one turn per second from the moment it is shown.
class RotatingIcon : public QWidget {
    Q_OBJECT
public:
    explicit RotatingIcon(QWidget* parent = nullptr);
    bool animate() const { return m_animate; }
    qreal angle() const { return m_angle; }
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_animate = false;
    qreal m_angle = 0;
    QVariantAnimation* m_animation;
};

// A one-line status capsule: an icon and a 12-point text, 32 high, never stretched and never
// truncating its text.
class StatusCapsule : public QWidget {
    Q_OBJECT
public:
    QLabel* textLabel() const { return m_text; }
    QWidget* icon() const { return m_icon; }

protected:
    StatusCapsule(QWidget* icon, const QString& text, QWidget* parent);

private:
    QWidget* m_icon;
    QLabel* m_text;
};

class ErrorDialog : public StatusCapsule {
    Q_OBJECT
public:
    explicit ErrorDialog(const QString& text, QWidget* parent = nullptr);
};

class LoadingDialog : public StatusCapsule {
    Q_OBJECT
public:
    explicit LoadingDialog(const QString& text, QWidget* parent = nullptr);
};

// One black dot, 16 × 16, pulsing between 70 % size at half opacity and full size.
class SingleDotLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SingleDotLoadingIndicator(QWidget* parent = nullptr);
    bool isAnimating() const { return m_isAnimating; }
    // 0 = resting look (0.7 scale, 0.5 opacity), 1 = full look.
    qreal progress() const { return m_progress; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isAnimating = false;
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
};

// One dot pulsing between half and full size, starting after `delay` seconds.
class DotView : public QWidget {
    Q_OBJECT
public:
    DotView(double delay, qreal size, const QColor& color, QWidget* parent = nullptr);
    double delay() const { return m_delay; }
    qreal scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_delay;
    qreal m_size;
    QColor m_color;
    qreal m_scale = 0.5;
    QVariantAnimation* m_animation;
    bool m_started = false;
};

// Three pulsing dots with staggered delays, centred in the space they are given.
class DotsIndicatorView : public QWidget {
    Q_OBJECT
public:
    DotsIndicatorView(qreal dotSize, const QColor& color, QWidget* parent = nullptr);
    double dotDelayMultiplyer() const { return 2; }
    double dotDelayValue() const { return 0.2; }
    QList<DotView*> dots() const { return m_dots; }

private:
    QList<DotView*> m_dots;
};
