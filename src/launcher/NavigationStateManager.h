#pragma once

#include "launcher/Page.h"

#include <QList>
#include <QObject>

// The launcher's page stack above the Home page. The stack never holds a Home page and
// never holds two pages of the same kind next to each other: a second Result page replaces
// the first. Main thread only.
class NavigationStateManager : public QObject {
    Q_OBJECT
public:
    explicit NavigationStateManager(QObject* parent = nullptr);
    ~NavigationStateManager() override;

    // The pushed pages, bottom first (what the navigation view shows).
    virtual const QList<Page>& navigationPath() const { return m_navigationPath; }
    // The top page's id, or Home when nothing is pushed.
    virtual Page::ID currentPage() const { return m_currentPage; }
    const QList<Page>& pageStack() const { return m_pageStack; }

    // Shows `page`. A Home page returns to the root. A page of the same kind as the top one
    // replaces it: the top one goes at once, the new one comes on the next turn of the
    // event loop.
    virtual void navigate(const Page& page);
    // Back to the Home page; nothing when nothing is pushed.
    virtual void popToRoot();
    // Removes the top page; nothing when nothing is pushed.
    void back();

Q_SIGNALS:
    void navigationPathChanged();
    void currentPageChanged();

private:
    void push(const Page& page);
    void setCurrentPage(Page::ID page);
    void updateCurrentPage();

    QList<Page> m_navigationPath;
    Page::ID m_currentPage = Page::ID::Home;
    QList<Page> m_pageStack;
};
