#include "result/MarkdownDocument.h"

#include "result/MarkdownRenderer.h"

bool MarkdownDocument::mayDefineReferences(QStringView text)
{
    // A definition reads "[label]: destination"; "]:" anywhere is a cheap, safe over-estimate.
    return text.contains(QLatin1String("]:"));
}

qsizetype MarkdownDocument::setText(const QString& text)
{
    const bool appended = !m_blocks.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text);
    if (appended && text.size() == m_text.size())
        return m_blocks.size();

    QList<MarkdownBlock> blocks;
    QList<qsizetype> starts;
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
        const qsizetype tailStart = m_starts.at(keep);
        const QByteArray tail = m_utf8.mid(tailStart);
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(tail);
        m_lastParsedBytes = tail.size();
        blocks = m_blocks.mid(0, keep) + rendered.blocks;
        starts = m_starts.mid(0, keep);
        for (const qsizetype start : rendered.starts)
            starts.append(tailStart + start);
    } else {
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(m_utf8);
        m_lastParsedBytes = m_utf8.size();
        blocks = std::move(rendered.blocks);
        starts = std::move(rendered.starts);
    }

    qsizetype firstChanged = keep;
    while (firstChanged < blocks.size() && firstChanged < m_blocks.size()
           && blocks.at(firstChanged) == m_blocks.at(firstChanged))
        ++firstChanged;
    if (firstChanged == blocks.size() && blocks.size() == m_blocks.size())
        firstChanged = blocks.size();
    m_blocks = std::move(blocks);
    m_starts = std::move(starts);
    return firstChanged;
}
