#include "result/MarkdownDocument.h"

#include "result/MarkdownRenderer.h"

bool MarkdownDocument::mayDefineReferences(QStringView text)
{
    // A definition reads "[label]: destination"; "]:" anywhere is a cheap, safe over-estimate.
    return text.contains(QLatin1String("]:"));
}

namespace {

// Whether bytes [from, to) of `text` hold a line ending.
bool endsLine(const QByteArray& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (text.at(i) == '\n' || text.at(i) == '\r')
            return true;
    }
    return false;
}

} // namespace

qsizetype MarkdownDocument::setText(const QString& text)
{
    // A text that ended inside a surrogate pair was converted with a replacement character,
    // so its bytes are no prefix of the new text's bytes.
    const bool splitCharacter = !m_text.isEmpty() && m_text.back().isHighSurrogate();
    const bool appended =
        !m_blocks.isEmpty() && !splitCharacter && text.size() >= m_text.size() && text.startsWith(m_text);
    if (appended && text.size() == m_text.size())
        return m_blocks.size();

    const qsizetype oldBytes = m_utf8.size();
    QList<MarkdownBlock> blocks;
    QList<qsizetype> starts;
    QList<bool> sharesLines;
    qsizetype keep = 0; // blocks kept without parsing them again
    if (appended) {
        // "]:" may straddle the old end, so look one character back.
        const qsizetype from = qMax<qsizetype>(0, m_text.size() - 1);
        m_mayHaveReferences = m_mayHaveReferences || mayDefineReferences(QStringView(text).mid(from));
        m_utf8 += QStringView(text).mid(m_text.size()).toUtf8();
    } else {
        m_mayHaveReferences = mayDefineReferences(text);
        m_utf8 = text.toUtf8();
    }
    m_text = text;

    if (appended && !m_mayHaveReferences) {
        keep = m_blocks.size() - 1;
        // A block that started on the unfinished last line may yet turn out to be part of
        // the block before it ("|" after a table is text, "| 1" is the table's next row).
        if (keep > 0 && !endsLine(m_utf8, m_starts.at(keep), oldBytes))
            --keep;
        while (keep > 0 && m_sharesLines.at(keep))
            --keep;
        const qsizetype tailStart = m_starts.at(keep);
        const QByteArray tail = m_utf8.mid(tailStart);
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(tail);
        m_lastParsedBytes = tail.size();
        blocks = m_blocks.mid(0, keep) + rendered.blocks;
        starts = m_starts.mid(0, keep);
        for (const qsizetype start : rendered.starts)
            starts.append(tailStart + start);
        sharesLines = m_sharesLines.mid(0, keep) + rendered.sharesLines;
    } else {
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(m_utf8);
        m_lastParsedBytes = m_utf8.size();
        blocks = std::move(rendered.blocks);
        starts = std::move(rendered.starts);
        sharesLines = std::move(rendered.sharesLines);
    }

    qsizetype firstChanged = keep;
    while (firstChanged < blocks.size() && firstChanged < m_blocks.size()
           && blocks.at(firstChanged) == m_blocks.at(firstChanged))
        ++firstChanged;
    m_blocks = std::move(blocks);
    m_starts = std::move(starts);
    m_sharesLines = std::move(sharesLines);
    return firstChanged;
}
