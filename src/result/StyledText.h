#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Text made of runs, each with an optional foreground colour (none: the surrounding text
// colour). The highlighted label of a code block is one of these.
struct StyledText {
    struct Run {
        QString text;
        std::optional<QColor> color;
        friend bool operator==(const Run&, const Run&) = default;
    };

    QList<Run> runs;

    void append(const QString& text, std::optional<QColor> color = std::nullopt) { runs.append({text, color}); }
    QString plainText() const
    {
        QString all;
        for (const Run& run : runs)
            all += run.text;
        return all;
    }
    // Rich text for a label: every run escaped, coloured runs in a span. Line feeds become
    // line breaks, so the label keeps the lines as written.
    QString toHtml() const;

    friend bool operator==(const StyledText&, const StyledText&) = default;
};
