#pragma once

#include "support/Eventually.h"
#include "support/QtPrinters.h"
#include "toolbar/FlexibleListView.h"
#include "ui/AppTheme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Rows that say what they were told: "title [selected] [hovered]", 30 high.
inline FlexibleListView::ItemViewBuilder recordingRows()
{
    return [](const ListItem& item, bool selected, bool hovered) {
        QString text = item.title;
        if (selected)
            text += " [selected]";
        if (hovered)
            text += " [hovered]";
        auto* label = new QLabel(text);
        label->setFixedHeight(30);
        return label;
    };
}

inline QString rowText(FlexibleListView* list, const QString& id)
{
    FlexibleListRow* row = list->rowFor(id);
    return row ? static_cast<QLabel*>(row->content())->text() : QString();
}

inline ListSection section(const QString& title, const QStringList& titles)
{
    ListSection result{title, title, {}};
    for (const QString& t : titles)
        result.items << ListItem{t, t, {}};
    return result;
}

// A window with a text field that has the focus (as the launcher's search field has) and
// room for a list beside it.
class TypingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Appearances::overrideForTesting(Appearance::light);
        layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        layout->addWidget(field);
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, eventually::patienceMs));
        field->setFocus();
    }
    void TearDown() override { Appearances::overrideForTesting(std::nullopt); }

    QWidget window;
    QVBoxLayout* layout = nullptr;
    QLineEdit* field = nullptr;
};
