#pragma once

#include "api/ServerAPIError.h"
#include "toolbar/ToolbarError.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ToolbarManager;

// The toolbar panel's content: a 32-point rounded bar holding the error of the last replace
// action, the loading view while one runs, or the row of tool buttons.
class FloatingToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;
    static constexpr double cornerRadius = 8;

    enum class Content { error, loading, toolView };

    explicit FloatingToolbar(ToolbarManager& toolbarManager, QWidget* parent = nullptr);

    Content content() const { return m_content; }
    QWidget* contentView() const { return m_contentView; }

    // The text the error view shows for `error` (the manager logs the error when it is set).
    static QString errorText(const ToolbarError& error);
    // The backend code a gateway error of type "quorbel" carries; none for anything else.
    static std::optional<ServerAPIError::Code> serverErrorCode(const ToolbarError& error);
    // The hint added to the gateway's message for two codes.
    static std::optional<QString> errorHint(const ToolbarError& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    ToolbarManager& m_toolbarManager;
    Content m_content = Content::toolView;
    QPointer<QWidget> m_contentView;
    std::optional<ToolbarError> m_shownError;
    bool m_built = false;
};
