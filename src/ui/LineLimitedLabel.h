#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

// Plain text wrapped to the widget's width and cut after `maxLines` lines, the last one ending
// in an ellipsis when text is left over. Its colour is read at every paint, so it follows the
// appearance (without a colour of its own it takes the palette's window text). The text is never
// read as markup.
class LineLimitedLabel : public QWidget {
    Q_OBJECT
public:
    using Color = std::function<QColor()>;

    LineLimitedLabel(QString text, QFont font, Color color, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    // Each line starts at the left edge (the default) or is centred (Qt::AlignHCenter).
    void setAlignment(Qt::Alignment alignment);

    // The lines as drawn at `width` (at most maxLines, the last one elided when cut).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Color m_color;
    int m_maxLines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
