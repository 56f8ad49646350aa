#include "result/LongParagraphView.h"

#include "result/GrowingText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <cmath>

namespace {

// Text laid out in one go: about a dozen lines at the answer's width.
constexpr qsizetype runCharacters = 1024;

// Rich-text layout keeps positions in 1/64 of a pixel, dropping the rest.
qreal fixedPoint(qreal value)
{
    return std::trunc(value * 64.0) / 64.0;
}

bool sameFormat(const QTextLayout::FormatRange& a, const QTextLayout::FormatRange& b)
{
    return a.start == b.start && a.length == b.length && a.format == b.format;
}

} // namespace

LongParagraphView::LongParagraphView(QWidget* parent) : SelectableTextView(parent)
{
    setMouseTracking(true); // the pointer turns into a hand over links
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Growing with a streaming answer, the paragraph repaints the lines it lays out again,
    // not all it shows.
    setAttribute(Qt::WA_StaticContents);
}

LongParagraphView::~LongParagraphView() = default;

bool LongParagraphView::parse(const QString& html, Parsed& parsed) const
{
    // The rich-text reader of a label, so that text and formats are exactly a label's.
    QTextDocument document;
    document.setDefaultFont(font());
    document.setHtml(html);
    if (document.blockCount() != 1 || !document.rootFrame()->childFrames().isEmpty())
        return false;
    const QTextBlock block = document.firstBlock();
    const QTextBlockFormat format = block.blockFormat();
    if (block.textList() || format.leftMargin() != 0 || format.rightMargin() != 0 || format.textIndent() != 0
        || format.indent() != 0 || (format.hasProperty(QTextFormat::BlockAlignment) && !(format.alignment() & Qt::AlignLeft)))
        return false;
    if (format.lineHeightType() != QTextBlockFormat::SingleHeight
        && format.lineHeightType() != QTextBlockFormat::ProportionalHeight)
        return false;
    parsed.font = font();
    parsed.text = block.text();
    parsed.formats = block.textFormats();
    // A styled run (emphasis, a link, code) takes the paragraph's capitalization and weight
    // unless it sets its own, spelled out: left to the layout, a run of small caps is drawn
    // from whatever font the run resolves to first, which differs between runs and processes.
    for (QTextLayout::FormatRange& range : parsed.formats)
        range.format.setFont(range.format.font().resolve(font()), QTextCharFormat::FontPropertiesAll);
    parsed.proportional = format.lineHeightType() == QTextBlockFormat::ProportionalHeight;
    parsed.lineHeightPercent = parsed.proportional ? format.lineHeight() : 100;
    parsed.topMargin = format.topMargin();
    // The reader keeps no trace of the paragraph's white-space style: it is read from the tag.
    const QStringView tag = QStringView(html).first(qMax<qsizetype>(0, html.indexOf(QLatin1Char('>'))));
    parsed.keepsWhiteSpace = tag.contains(QLatin1StringView("white-space:pre"));
    return true;
}

bool LongParagraphView::setHtml(const QString& html)
{
    if (html == m_html && !m_runs.empty()) {
        m_html = html; // the same text: one buffer holds it for both
        return true;
    }
    qsizetype changed = 0; // the first character that reads or looks different from before
    if (!appendPlainText(html, changed)) {
        Parsed parsed;
        if (!parse(html, parsed))
            return false;
        const QString& before = m_parsed.text;
        const QString& now = parsed.text;
        changed = std::mismatch(now.begin(), now.begin() + qMin(now.size(), before.size()), before.begin()).first
                  - now.begin();
        const qsizetype formats = qMin(parsed.formats.size(), m_parsed.formats.size());
        for (qsizetype i = 0; i < formats; ++i) {
            const QTextLayout::FormatRange& a = parsed.formats.at(i);
            const QTextLayout::FormatRange& b = m_parsed.formats.at(i);
            if (sameFormat(a, b))
                continue;
            changed = qMin(changed, a.start == b.start && a.format == b.format
                                        ? qMin(a.start + a.length, b.start + b.length)
                                        : qMin(a.start, b.start));
            break;
        }
        if (formats < m_parsed.formats.size() || formats < parsed.formats.size())
            changed = qMin(changed, before.size());
        const bool sameBlock = parsed.proportional == m_parsed.proportional
                               && parsed.lineHeightPercent == m_parsed.lineHeightPercent
                               && parsed.topMargin == m_parsed.topMargin;
        if (!sameBlock)
            changed = 0;
        m_parsed = std::move(parsed);
    }
    if (changed <= m_unbrokenTo)
        m_unbrokenFrom = m_unbrokenTo = -1;
    // The rich text is kept in a buffer of the view's own, grown in place as the paragraph
    // grows: sharing the caller's would make the caller copy it when it grows it next.
    followGrowingText(m_html, html, html.endsWith(QLatin1StringView("</p>")) && m_html.endsWith(QLatin1StringView("</p>")) ? 4 : 0);
    clampSelection();
    notifyTextChanged();

    qreal changedTop = 0; // where the lines laid out again begin: what is above reads as before
    if (m_width < 0) {
        m_runs.clear();
    } else if (changed == 0 || m_runs.empty()) {
        layOutFrom(0);
    } else {
        // The line holding the change is laid out again, and the line before it: whether a
        // line ends where it does depends on the first word of the next one.
        size_t run = size_t(std::partition_point(m_runs.begin(), m_runs.end(),
                                                 [&](const Run& r) { return r.start <= changed; })
                            - m_runs.begin());
        run = run > 0 ? run - 1 : 0;
        int line = 0;
        while (line + 1 < m_runs[run].lines
               && m_runs[run].start + layoutOf(m_runs[run]).lineAt(line + 1).textStart() <= changed)
            ++line;
        // Lines above the one before the change keep their words and places: painted as they were.
        if (line > 0) {
            changedTop = m_runs[run].top + layoutOf(m_runs[run]).lineAt(line - 1).y();
        } else if (run > 0) {
            const Run& previous = m_runs[run - 1];
            changedTop = previous.top + layoutOf(previous).lineAt(previous.lines - 1).y();
        }
        layOutFrom(line == 0 && run > 0 ? run - 1 : run);
    }
    updateGeometry();
    update(QRect(0, int(std::floor(changedTop)), width(), qMax(height(), int(std::ceil(m_height)))));
    return true;
}

bool LongParagraphView::appendPlainText(const QString& html, qsizetype& changed)
{
    // While an answer streams in, its paragraph mostly grows by words after its last ones:
    // the new rich text is the old with plain characters put in before the paragraph's end.
    // Those are read here without reading the whole paragraph again.
    static constexpr QLatin1StringView end("</p>");
    if (m_parsed.formats.isEmpty() || html.size() <= m_html.size() || !m_html.endsWith(end) || !html.endsWith(end))
        return false;
    const QStringView kept = QStringView(m_html).chopped(end.size());
    if (kept.isEmpty() || kept.back() == QLatin1Char('>') || !QStringView(html).startsWith(kept))
        return false;
    const QStringView added = QStringView(html).sliced(kept.size(), html.size() - m_html.size());
    // Plain text, with the characters escaping writes as entities.
    QString plain;
    plain.reserve(added.size());
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QChar c = added.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
        if (c != QLatin1Char('&')) {
            plain += c;
            continue;
        }
        static constexpr std::pair<QLatin1StringView, char> entities[] = {
            {QLatin1StringView("&amp;"), '&'}, {QLatin1StringView("&lt;"), '<'},
            {QLatin1StringView("&gt;"), '>'}, {QLatin1StringView("&quot;"), '"'}};
        const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                         [&](const auto& e) { return added.sliced(i).startsWith(e.first); });
        if (entity == std::end(entities))
            return false;
        plain += QLatin1Char(entity->second);
        i += entity->first.size() - 1;
    }
    QTextLayout::FormatRange& last = m_parsed.formats.last();
    QString& text = m_parsed.text;
    if (last.start + last.length != text.size())
        return false;
    // A space reads as rich text reads it: a run of them as one, but where the paragraph keeps
    // its white space as written (an HTML block's text). Other white space is left to the
    // reader: a no-break space stays one, a paragraph separator parts the paragraph, a line
    // feed kept as written does too.
    for (const QChar c : std::as_const(plain)) {
        if (c.isSpace() && c != QLatin1Char(' '))
            return false;
    }
    changed = text.size();
    for (const QChar c : std::as_const(plain)) {
        if (c == QLatin1Char(' ') && !m_parsed.keepsWhiteSpace && (text.isEmpty() || text.back() == QLatin1Char(' ')))
            continue;
        text += c;
    }
    last.length = int(text.size() - last.start);
    return true;
}

qreal LongParagraphView::lineAdvance(const QTextLine& line) const
{
    const qreal height = line.height();
    return fixedPoint(m_parsed.proportional ? height * m_parsed.lineHeightPercent / 100.0 : height);
}

void LongParagraphView::layOutAll()
{
    layOutFrom(0);
    updateGeometry();
    update();
}

std::unique_ptr<QTextLayout> LongParagraphView::makeLayout(qsizetype start, qsizetype end, qreal* height) const
{
    const QString& text = m_parsed.text;
    const QList<QTextLayout::FormatRange>& formats = m_parsed.formats;
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(Qt::LeftToRight);
    auto layout = std::make_unique<QTextLayout>(text.mid(start, end - start), font());
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> inRun;
    auto it = std::partition_point(formats.begin(), formats.end(),
                                   [&](const QTextLayout::FormatRange& f) { return f.start + f.length <= start; });
    for (; it != formats.end() && it->start < end; ++it) {
        QTextLayout::FormatRange range = *it;
        const qsizetype from = qMax<qsizetype>(range.start, start);
        const qsizetype to = qMin<qsizetype>(range.start + range.length, end);
        range.start = int(from - start);
        range.length = int(to - from);
        inRun.append(range);
    }
    layout->setFormats(inRun);
    layout->setCacheEnabled(false); // shaped again when drawn: only runs in view are
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0, y));
        y += lineAdvance(line);
    }
    layout->endLayout();
    if (height)
        *height = y;
    return layout;
}

const QTextLayout& LongParagraphView::layoutOf(const Run& run) const
{
    if (!run.layout) {
        // Laid out alone, the run's text breaks into the lines it had: text after a line
        // never moves the breaks before it.
        run.layout = makeLayout(run.start, run.laidOutEnd, nullptr);
        m_laidOut.push_back(size_t(&run - m_runs.data()));
        if (m_laidOut.size() > drawnLayouts) {
            const size_t oldest = m_laidOut.front();
            m_laidOut.erase(m_laidOut.begin());
            if (oldest < m_runs.size() && &m_runs[oldest] != &run)
                m_runs[oldest].layout.reset();
        }
    }
    return *run.layout;
}

qsizetype LongParagraphView::keptLayouts() const
{
    return std::count_if(m_runs.begin(), m_runs.end(), [](const Run& run) { return run.layout != nullptr; });
}

void LongParagraphView::layOutFrom(size_t first)
{
    first = qMin(first, m_runs.size());
    qsizetype start = first > 0 ? m_runs[first - 1].end : 0;
    qreal top = first > 0 ? m_runs[first - 1].top + m_runs[first - 1].height : m_parsed.topMargin;
    m_runs.resize(first);
    std::erase_if(m_laidOut, [&](size_t index) { return index >= first; });
    m_lastLaidOut = 0;
    const QString& text = m_parsed.text;
    for (qsizetype take = runCharacters;;) {
        const qsizetype end = qMin(text.size(), start + take);
        // Lines near a cut can change once the text after the cut is seen: they go to the next run.
        const bool cut = end < text.size();
        qreal y = 0;
        std::unique_ptr<QTextLayout> layout = makeLayout(start, end, &y);
        const int count = layout->lineCount();
        int keep = cut ? count - 2 : count;
        // A word wider than the view runs past its edge on a line of its own, up to where the
        // text may break after it: the lines before it stay as they are, whatever follows.
        // Such a line is laid out as far as the view shows it, however long the word (laid
        // out whole, a word of a megabyte took seconds, at every chunk that grew it).
        const bool overflows = cut && count > 0 && layout->lineAt(count - 1).naturalTextWidth() > 2 * m_width;
        if (overflows && count > 1) {
            keep = count - 1;
        } else if (overflows) {
            Run run;
            run.start = start;
            run.lines = 1;
            run.end = lineBreakAfter(start, end);
            run.laidOutEnd = end;
            run.height = y;
            run.top = top;
            if (run.end == text.size())
                run.layout = std::move(layout);
            m_lastLaidOut += 1;
            top += run.height;
            start = run.end;
            m_runs.push_back(std::move(run));
            if (start == text.size())
                break;
            continue;
        }
        if (keep <= 0) {
            take *= 2; // words longer than a line: take more text
            continue;
        }
        Run run;
        run.start = start;
        run.lines = keep;
        run.end = keep < count ? start + layout->lineAt(keep).textStart() : end;
        run.laidOutEnd = run.end;
        run.height = keep < count ? layout->lineAt(keep).y() : y;
        run.top = top;
        // Only the last run keeps its layout (the text grows there); the others are laid out
        // again when they are drawn, and only a few of those layouts are kept.
        if (!cut)
            run.layout = std::move(layout);
        m_lastLaidOut += keep;
        top += run.height;
        start = run.end;
        m_runs.push_back(std::move(run));
        take = runCharacters;
        if (!cut)
            break;
    }
    // A paragraph's margin below is left out, as a label leaves out its last block's.
    m_height = top;
}

qsizetype LongParagraphView::lineBreakAfter(qsizetype from, qsizetype after)
{
    const QString& text = m_parsed.text;
    // The rules of where a line may break look at a few characters around each place: the
    // text is read in windows that start a little before the places they decide.
    constexpr qsizetype context = 64;
    qsizetype searched = after; // no break in (from, searched), which is past `from`
    if (m_unbrokenFrom == from)
        searched = qMax(searched, m_unbrokenTo);
    for (qsizetype window = runCharacters; searched < text.size(); window *= 2) {
        const qsizetype begin = qMax(from, searched - context);
        const qsizetype end = qMin(text.size(), searched + window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.constData() + begin, end - begin);
        finder.setPosition(int(searched - begin - 1)); // the text may break at `searched` itself
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            // The window's end is a boundary only because the window ends there.
            if (begin + at == end && end < text.size())
                break;
            if (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity) {
                m_unbrokenFrom = from;
                m_unbrokenTo = begin + at - 1;
                return begin + at;
            }
        }
        searched = end < text.size() ? qMax(searched, end - context) : end;
    }
    m_unbrokenFrom = from;
    m_unbrokenTo = qMax(after, text.size() - context);
    return text.size();
}

qreal LongParagraphView::preciseHeightForWidth(int width) const
{
    if (width != m_width) {
        // The height needs the lines at that width; the view is laid out there next anyway.
        auto* self = const_cast<LongParagraphView*>(this);
        self->m_width = width;
        self->layOutFrom(0);
    }
    return m_height;
}

int LongParagraphView::heightForWidth(int width) const
{
    return int(std::ceil(preciseHeightForWidth(width)));
}

QSize LongParagraphView::sizeHint() const
{
    // What the view was last laid out at: asking a new width would lay out the whole text.
    return m_width < 0 ? QSize(0, 0) : QSize(m_width, int(std::ceil(m_height)));
}

QSize LongParagraphView::minimumSizeHint() const
{
    return {0, 0};
}

void LongParagraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view keeps what it painted when only its height changes (its text grew: the lines
    // that changed were asked to be painted then); at another width every line moves.
    if (event->oldSize().width() != width())
        update();
    if (width() != m_width) {
        m_width = width();
        layOutAll();
    }
}

void LongParagraphView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A view takes its font when it is put into its block, with its text read already:
    // the same font again (a move to a parent of the same font) leaves the text as read.
    if (event->type() == QEvent::FontChange && !m_html.isEmpty() && font() != m_parsed.font) {
        Parsed parsed;
        if (parse(m_html, parsed)) {
            m_parsed = std::move(parsed);
            notifyTextChanged();
        }
        if (m_width >= 0)
            layOutAll();
    }
}

QString LongParagraphView::textBetween(qsizetype from, qsizetype to) const
{
    // As a label copies: no-break spaces as spaces, line breaks as line feeds.
    QString part = m_parsed.text.mid(from, to - from);
    part.replace(QChar::Nbsp, QLatin1Char(' '));
    part.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return part;
}

void LongParagraphView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF exposed = event->rect();
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    const QTextCharFormat selected = selectionFormat();
    auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                    [&](const Run& r) { return r.top + r.height <= exposed.top(); });
    for (; run != m_runs.end() && run->top <= exposed.bottom(); ++run) {
        // Lines of the layout past the run's own belong to the next run.
        const QRectF area = QRectF(0, run->top, width(), run->height).intersected(exposed);
        QList<QTextLayout::FormatRange> selections;
        if (start < end && start < run->end && end > run->start) {
            const qsizetype from = qMin(qMax(start, run->start), run->laidOutEnd) - run->start;
            const qsizetype to = qMin(end, run->laidOutEnd) - run->start;
            selections.append({int(from), int(to - from), selected});
        }
        painter.save();
        painter.setClipRect(area);
        layoutOf(*run).draw(&painter, QPointF(0, run->top), selections, area);
        painter.restore();
    }
}

std::pair<const LongParagraphView::Run*, int> LongParagraphView::lineAt(const QPointF& point) const
{
    auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                    [&](const Run& r) { return r.top + r.height <= point.y(); });
    if (run == m_runs.end() || point.y() < run->top)
        return {nullptr, 0};
    const qreal y = point.y() - run->top;
    int line = 0;
    while (line + 1 < run->lines && layoutOf(*run).lineAt(line + 1).y() <= y)
        ++line;
    return {&*run, line};
}

qsizetype LongParagraphView::offsetAt(const QPointF& point) const
{
    const auto [run, line] = lineAt(point);
    if (!run)
        return m_runs.empty() || point.y() < m_runs.front().top ? 0 : textLength();
    return run->start + layoutOf(*run).lineAt(line).xToCursor(point.x());
}

QString LongParagraphView::linkAt(const QPointF& point) const
{
    const auto [run, line] = lineAt(point);
    if (!run)
        return {};
    const QTextLine textLine = layoutOf(*run).lineAt(line);
    if (point.x() < textLine.x() || point.x() > textLine.x() + textLine.naturalTextWidth())
        return {};
    const qsizetype at = run->start + textLine.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    const auto range = std::partition_point(m_parsed.formats.begin(), m_parsed.formats.end(),
                                            [&](const QTextLayout::FormatRange& f) { return f.start + f.length <= at; });
    if (range == m_parsed.formats.end() || range->start > at || !range->format.isAnchor())
        return {};
    return range->format.anchorHref();
}

QRectF LongParagraphView::characterRect(qsizetype offset) const
{
    const auto run = std::partition_point(m_runs.begin(), m_runs.end(), [&](const Run& r) { return r.end <= offset; });
    if (run == m_runs.end())
        return {};
    // Past what a word wider than the view is laid out as: at the end of that, out of view.
    const int position = int(qMin(offset, run->laidOutEnd) - run->start);
    const QTextLine line = layoutOf(*run).lineForTextPosition(position);
    if (!line.isValid())
        return {};
    const qreal x = line.cursorToX(position);
    const qreal next = position + 1 < line.textStart() + line.textLength() ? line.cursorToX(position + 1) : x;
    return {qMin(x, next), run->top + line.y(), qAbs(next - x), line.height()};
}
