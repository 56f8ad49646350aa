#pragma once

#include <QWidget>

// Hosts a root view so that it fills its window edge to edge: no margins, not even under a
// title bar, so a window without a visible title bar lays its content out from its top edge.
class FullSizeHostingView : public QWidget {
    Q_OBJECT
public:
    explicit FullSizeHostingView(QWidget* rootView, QWidget* parent = nullptr);
    QWidget* rootView() const { return m_rootView; }
    // Always zero on all four edges.
    QMargins safeAreaInsets() const { return {}; }

private:
    QWidget* m_rootView;
};
