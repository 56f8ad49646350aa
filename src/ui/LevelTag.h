#pragma once

#include <QWidget>

// A tiny capsule saying whether a model is of the advanced level ("Advanced", purple) or
// any other ("Basic", green): the text at 8 points in the tint, on the tint at 20 %, inside
// a one-point capsule outline.
class LevelTag : public QWidget {
    Q_OBJECT
public:
    explicit LevelTag(const QString& level, QWidget* parent = nullptr);

    QString level() const { return m_level; }
    // Exactly "advanced" (case-sensitive); anything else is basic.
    bool isAdvanced() const { return m_level == QLatin1String("advanced"); }
    QString text() const;
    QColor tint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont tagFont() const;
    QString m_level;
};
