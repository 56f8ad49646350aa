#pragma once

#include "ui/ButtonStyles.h"

#include <functional>
#include <optional>

// A 20 × 20 button showing one of the program's images in grey, for a message action.
class MessageActionButton : public StyledButton {
    Q_OBJECT
public:
    MessageActionButton(const QString& image, std::function<void()> action,
                        std::optional<QString> helpText = std::nullopt, QWidget* parent = nullptr);

    const QString& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_image;
};
