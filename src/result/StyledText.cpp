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
    for (const Piece& piece : pieces) {
        for (const Run& run : piece) {
            if (run.color) {
                html += QLatin1String("<span style=\"color:") + run.color->name(QColor::HexRgb) + QLatin1String("\">")
                        + escapeKeepingSpaces(run.text) + QLatin1String("</span>");
            } else {
                html += escapeKeepingSpaces(run.text);
            }
        }
    }
    return html;
}

bool operator==(const StyledText& a, const StyledText& b)
{
    // Pieces shared by both compare at once; elsewhere run by run, across the pieces' edges.
    qsizetype pa = 0;
    qsizetype pb = 0;
    while (pa < a.pieces.size() && pb < b.pieces.size() && a.pieces.at(pa) == b.pieces.at(pb)) {
        ++pa;
        ++pb;
    }
    qsizetype ra = 0;
    qsizetype rb = 0;
    for (;;) {
        while (pa < a.pieces.size() && ra == a.pieces.at(pa).size()) {
            ++pa;
            ra = 0;
        }
        while (pb < b.pieces.size() && rb == b.pieces.at(pb).size()) {
            ++pb;
            rb = 0;
        }
        const bool aEnded = pa == a.pieces.size();
        const bool bEnded = pb == b.pieces.size();
        if (aEnded || bEnded)
            return aEnded && bEnded;
        if (!(a.pieces.at(pa).at(ra) == b.pieces.at(pb).at(rb)))
            return false;
        ++ra;
        ++rb;
    }
}
