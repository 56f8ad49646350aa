#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

// Plain text wrapped to the widget's width and cut after `maxLines` lines, the last one ending
// in an ellipsis when text is left over. Its colour is read at every paint, so it follows the
// appearance. The text is never read as markup.
class LineLimitedLabel : public QWidget {
    Q_OBJECT
public:
    using Color = std::function<QColor()>;

    LineLimitedLabel(QString text, QFont font, Color color, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }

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
    QFont m_font;
    Color m_color;
    int m_maxLines;
};
