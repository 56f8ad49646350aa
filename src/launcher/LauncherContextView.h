#pragma once

#include "context/ContextItem.h"
#include "ui/Binding.h"

#include <QWidget>

class LauncherPanelManager;

// The Home page's strip of context items. Until the strip itself lands, this minimal widget
// only makes the opening choice the strip makes: the item of the last activated kind, else the
// first item, written through `selectedContext`.
class LauncherContextView : public QWidget {
    Q_OBJECT
public:
    LauncherContextView(LauncherPanelManager& manager, Binding<ContextItemPtr> selectedContext,
                        QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    LauncherPanelManager& m_manager;
    Binding<ContextItemPtr> m_selectedContext;
};
