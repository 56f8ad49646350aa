#include "result/StyledText.h"

namespace {

// Escapes for a rich-text label where spaces and line breaks must stay as written.
QString escapeKeepingSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("<br>"); break;
        case '\t': out += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"); break;
        case ' ': out += QLatin1String("&nbsp;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString StyledText::toHtml() const
{
    QString html;
    for (const Run& run : runs) {
        if (run.color) {
            html += QLatin1String("<span style=\"color:") + run.color->name(QColor::HexRgb) + QLatin1String("\">")
                    + escapeKeepingSpaces(run.text) + QLatin1String("</span>");
        } else {
            html += escapeKeepingSpaces(run.text);
        }
    }
    return html;
}
