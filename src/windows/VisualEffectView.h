#pragma once

#include <QWidget>

// A translucent material behind a window's content (the launcher's and the sign-in window's
// background). Linux desktops have no shared blur material, so the material is painted as a
// tinted, mostly opaque plate that follows the light or dark appearance.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    enum class Material { titlebar, menu, popover, sidebar, headerView, sheet, windowBackground, hudWindow, fullScreenUI, toolTip, contentBackground, underWindowBackground, underPageBackground };
    enum class BlendingMode { behindWindow, withinWindow };
    enum class State { followsWindowActiveState, active, inactive };

    struct Configuration {
        Material material = Material::windowBackground;
        BlendingMode blendingMode = BlendingMode::withinWindow;
        State state = State::followsWindowActiveState;
        bool emphasized = false;
    };

    explicit VisualEffectView(QWidget* parent = nullptr);
    explicit VisualEffectView(const Configuration& configuration, QWidget* parent = nullptr);

    // Applies material, blending mode, state and emphasis, in that order; the view itself
    // stays the same object.
    void update(const Configuration& configuration);
    const Configuration& configuration() const { return m_configuration; }
    // The colour painted for the current configuration and appearance.
    QColor materialColor() const;
    // A material clipped to a rounded rectangle of `radius` (0, the default: square corners).
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Configuration m_configuration;
    qreal m_cornerRadius = 0;
};
