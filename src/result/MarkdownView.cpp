#include "result/MarkdownView.h"

#include "platform/Platform.h"
#include "result/CodeBlockView.h"
#include "result/MarkdownBlockView.h"
#include "result/MarkdownRenderer.h"

#include <QAbstractScrollArea>
#include <QDebug>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QUrl>
#include <climits>

namespace {

// Blocks within this many points of what is shown (at least; a screenful where the view
// shows more) have widgets, so a scroll by a screen finds them made. Widgets are dropped
// once they are three times as far: scrolling back and forth over the edge keeps them.
constexpr int nearMargin = 600;
constexpr int keepFactor = 3;

bool hasCode(const MarkdownBlock& block)
{
    for (const MarkdownPart& part : block.parts) {
        if (part.kind == MarkdownPart::Kind::code)
            return true;
    }
    return false;
}

// The characters a rich-text part shows (tags left out, an entity counted once) and the
// lines it starts (paragraphs, breaks, rules).
std::pair<int, int> shownCharactersAndLines(const QString& html)
{
    int characters = 0;
    int lines = 0;
    const qsizetype size = html.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const QStringView rest = QStringView(html).sliced(i + 1);
            if (rest.startsWith(u"p ") || rest.startsWith(u"p>") || rest.startsWith(u"br") || rest.startsWith(u"hr"))
                ++lines;
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            if (close < 0)
                break;
            i = close;
        } else if (c == QLatin1Char('&')) {
            const qsizetype end = html.indexOf(QLatin1Char(';'), i);
            if (end > i && end - i <= 10)
                i = end;
            ++characters;
        } else {
            ++characters;
        }
    }
    return {characters, qMax(1, lines)};
}

} // namespace

MarkdownView::MarkdownView(QWidget* parent)
    : QWidget(parent),
      m_appearance(Appearances::current()),
      m_highlighter(MarkdownCodeHighlighter::forAppearance(m_appearance))
{
    QFont body = font();
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    setFont(body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Grown by every chunk of a streaming answer: the view paints nothing of its own, its
    // blocks repaint what changes in them, so a resize repaints only what it uncovers.
    setAttribute(Qt::WA_StaticContents);
    const QFontMetricsF metrics(body);
    m_lineHeight = metrics.lineSpacing() + MarkdownRenderer::paragraphLineSpacingEm * MarkdownRenderer::bodyFontSize;
    m_characterWidth = metrics.averageCharWidth();
    watchAncestors();
}

MarkdownView::~MarkdownView() = default;

bool MarkdownView::openLink(const QString& link)
{
    const QUrl url(link);
    if (!MarkdownRenderer::isOpenableLink(url))
        return false;
    return platform::current().workspace().openURL(MarkdownRenderer::linkToOpen(url));
}

void MarkdownView::setContent(const std::optional<QString>& markdown)
{
    m_hasContent = markdown.has_value();
    changeContent([&](const MarkdownDocument::ChangedBlock& changed) {
        return m_document.setText(markdown.value_or(QString()), changed);
    });
}

void MarkdownView::appendContent(QStringView added)
{
    m_hasContent = true;
    changeContent([&](const MarkdownDocument::ChangedBlock& changed) { return m_document.appendText(added, changed); });
}

void MarkdownView::changeContent(const std::function<qsizetype(const MarkdownDocument::ChangedBlock&)>& change)
{
    // The changed blocks are seen once, as they are parsed: their slots are made then, with
    // the estimates read from them. The first of them may be a block grown (the last one, or
    // a table before a last line that may yet be its next row), whose widget takes it in place.
    const qsizetype oldCount = blockCount();
    const int oldHeight = totalHeight();
    const int oldWidth = m_layoutWidth;
    qsizetype built = -1; // slots kept, once the first changed block is known
    bool grown = false;
    const qsizetype first = change([&](qsizetype index, const MarkdownBlock& block) {
        if (built < 0) {
            const bool tableBeforeLast = index + 2 == oldCount && block.parts.size() == 1
                                         && block.parts.first().kind == MarkdownPart::Kind::table;
            MarkdownBlockView* last = index + 1 == oldCount || tableBeforeLast ? blockWidget(index) : nullptr;
            grown = last && last->updateBlock(block);
            built = grown ? index + 1 : index;
            dropSlotsFrom(built);
            if (grown)
                return;
        }
        m_words.push_back(0);
        m_words.back() = pack(index, estimate(block));
    });
    if (first < oldCount || m_document.blockCount() != oldCount) {
        if (built < 0)
            dropSlotsFrom(first);
        rebuiltFrom(first, grown);
        // The page around the view lays itself out again (a posted request per level of it)
        // only when what the view asks of it changed: most chunks of a streaming answer grow
        // the last block within the lines it has. A block not measured is an estimate, which
        // differs from width to width: the layout may ask at another width than the view's.
        if (blockCount() != oldCount || totalHeight() != oldHeight || m_layoutWidth != oldWidth
            || !measuredFrom(first))
            updateGeometry();
    }
}

bool MarkdownView::measuredFrom(qsizetype first) const
{
    for (qsizetype i = first; i < blockCount(); ++i) {
        if (!(m_words[size_t(i)] & measuredBit))
            return false;
    }
    return true;
}

void MarkdownView::finishContent(const QString& markdown)
{
    m_document.finish(markdown);
    // The last block grew in place, in a copy of its own: it takes the document's again.
    if (MarkdownBlockView* last = blockCount() > 0 ? blockWidget(blockCount() - 1) : nullptr)
        last->updateBlock(m_document.block(blockCount() - 1));
}

QList<MarkdownBlockView*> MarkdownView::blockWidgets() const
{
    QList<MarkdownBlockView*> widgets;
    for (const Made& made : m_made) {
        if (made.widget)
            widgets.append(made.widget);
    }
    return widgets;
}

MarkdownBlockView* MarkdownView::blockWidget(qsizetype index) const
{
    return index >= m_madeFirst && index < m_madeEnd ? m_made[size_t(index - m_madeFirst)].widget : nullptr;
}

QRect MarkdownView::blockGeometry(qsizetype index) const
{
    if (index < 0 || index >= blockCount())
        return {};
    return {0, topOf(index), width(), heightOf(index)};
}

quint16 MarkdownView::pack(qsizetype index, const Estimate& estimate)
{
    const bool fits = estimate.fixed >= 0 && estimate.fixed <= 0xffff && estimate.lines >= 0 && estimate.lines <= 0xffff
                      && estimate.characters >= 0 && estimate.characters <= 0xff'ffff && estimate.inset >= 0
                      && estimate.inset <= 0xff;
    if (fits) {
        const quint64 key = quint64(estimate.fixed) << 48 | quint64(estimate.lines) << 32
                            | quint64(estimate.characters) << 8 | quint64(estimate.inset);
        if (const auto known = m_estimateIndex.constFind(key); known != m_estimateIndex.cend())
            return *known;
        if (m_estimates.size() < keptAside) {
            m_estimates.append(estimate);
            return m_estimateIndex[key] = quint16(m_estimates.size() - 1);
        }
    }
    m_largeEstimates[index] = estimate;
    return keptAside;
}

const MarkdownView::Estimate& MarkdownView::unpack(qsizetype index, quint16 word) const
{
    return word == keptAside ? m_largeEstimates.at(index) : m_estimates.at(word);
}

void MarkdownView::setMeasured(qsizetype index, int height)
{
    height = qMax(0, height);
    if (height < keptAside) {
        m_words[size_t(index)] = quint16(measuredBit | height);
    } else {
        m_words[size_t(index)] = measuredBit | keptAside;
        m_largeHeights[index] = height;
    }
}

int MarkdownView::heightOf(qsizetype index, int width) const
{
    const quint16 word = m_words[size_t(index)];
    if (!(word & measuredBit))
        return estimatedHeight(unpack(index, word), width);
    const int height = word & keptAside;
    return height == keptAside ? m_largeHeights.at(index) : height;
}

int MarkdownView::topOf(qsizetype index) const
{
    const int spacing = MarkdownBlockView::bottomMargin();
    const qsizetype group = index / groupSize;
    int y = m_groupTops[size_t(group)];
    for (qsizetype i = group * groupSize; i < index; ++i)
        y += heightOf(i) + spacing;
    return y;
}

MarkdownBlockView* MarkdownView::makeBlock(const MarkdownBlock& block)
{
    MarkdownBlockView::Context context;
    context.highlighter = &m_highlighter;
    context.codeLabelColor = MarkdownCodeHighlighter::codeTheme(m_appearance).plainTextColor;
    context.openLink = [](const QString& link) { openLink(link); };
    auto* widget = new MarkdownBlockView(block, context, this);
    return widget;
}

MarkdownView::Estimate MarkdownView::estimate(const MarkdownBlock& block) const
{
    // Sizes as the block widgets lay them out, roughly: an estimate only has to keep the
    // scroll bar honest until the block is measured.
    static const double codeLine = [] {
        QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        code.setPixelSize(qRound(0.85 * MarkdownRenderer::bodyFontSize));
        return QFontMetricsF(code).lineSpacing() + 0.25 * code.pixelSize();
    }();
    // Padding above and below, the header with its language and button, the divider and
    // the code's own padding.
    constexpr int codeChrome = 2 * CodeBlockView::outerPadding + 32 + 1 + 16;
    Estimate result;
    if (block.quote) {
        result.fixed += 2 * MarkdownBlockView::quotePadding;
        result.inset = MarkdownBlockView::quoteBarWidth + 2 * MarkdownBlockView::quotePadding;
    }
    for (const MarkdownPart& part : block.parts) {
        switch (part.kind) {
        case MarkdownPart::Kind::code:
            result.fixed += codeChrome + qRound(double(part.code.count(QLatin1Char('\n')) + 1) * codeLine);
            break;
        case MarkdownPart::Kind::table:
            result.fixed += int(part.rows.size()) * qRound(m_lineHeight + 8) + 1;
            break;
        case MarkdownPart::Kind::rule:
            result.fixed += MarkdownRenderer::bodyFontSize;
            break;
        case MarkdownPart::Kind::heading: {
            static const double sizes[] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
            result.fixed += qRound(1.2 * sizes[qBound(1, part.headingLevel, 6) - 1] * MarkdownRenderer::bodyFontSize);
            break;
        }
        default: {
            const auto [characters, lines] = shownCharactersAndLines(part.html);
            result.characters += characters;
            result.lines += lines;
        }
        }
    }
    return result;
}

int MarkdownView::estimatedHeight(const Estimate& estimate, int width) const
{
    const double textWidth = qMax(40, width - estimate.inset);
    // Each paragraph's last line is partly filled: one line per paragraph, and the text's
    // whole width wrapped over the rest.
    const int wrapped = int(double(estimate.characters) * m_characterWidth / textWidth);
    return estimate.fixed + qRound(double(estimate.lines + wrapped) * m_lineHeight);
}

void MarkdownView::dropWidget(Made& made)
{
    if (!made.widget)
        return;
    // A block may go while one of its own labels handles an event (a wheel event passed on
    // to the scroll area): it leaves the view now and is deleted once that event is over.
    made.widget->hide();
    made.widget->setParent(nullptr);
    made.widget->deleteLater();
    made.widget = nullptr;
}

void MarkdownView::setMadeRange(qsizetype first, qsizetype end)
{
    if (first >= end)
        first = end = 0;
    if (first == m_madeFirst && end == m_madeEnd)
        return;
    std::deque<Made> made(size_t(end - first));
    for (qsizetype i = qMax(first, m_madeFirst); i < qMin(end, m_madeEnd); ++i)
        made[size_t(i - first)] = m_made[size_t(i - m_madeFirst)];
    m_made.swap(made);
    m_madeFirst = first;
    m_madeEnd = end;
}

void MarkdownView::dropSlotsFrom(qsizetype first)
{
    first = qMin(first, blockCount());
    for (qsizetype i = qMax(first, m_madeFirst); i < m_madeEnd; ++i)
        delete made(i).widget;
    setMadeRange(qMin(m_madeFirst, first), qMin(m_madeEnd, first));
    m_words.resize(size_t(first));
    m_largeEstimates.erase(m_largeEstimates.lower_bound(first), m_largeEstimates.end());
    m_largeHeights.erase(m_largeHeights.lower_bound(first), m_largeHeights.end());
    m_groupTops.resize(size_t((first + groupSize - 1) / groupSize));
}

void MarkdownView::rebuiltFrom(qsizetype first, bool keepFirst)
{
    // The kept widget is measured again by the placing below (it is near view, or it would
    // have none); reading its grown text for an estimate would cost the block's whole size.
    if (keepFirst)
        made(first).measuredWidth = -1;
    if (m_layoutWidth < 0)
        m_layoutWidth = width();
    layoutFrom(first);
    placeNearView();
}

void MarkdownView::layoutFrom(qsizetype first)
{
    // Blocks not measured follow the layout's width: their heights are read from their
    // estimates when asked for. What changes is where the groups after `first` start.
    const int spacing = MarkdownBlockView::bottomMargin();
    const qsizetype count = blockCount();
    const qsizetype groups = (count + groupSize - 1) / groupSize;
    m_groupTops.resize(size_t(groups));
    if (groups == 0)
        return;
    m_groupTops[0] = 0;
    // The group holding `first` may be new (its top not set yet), so it is set too.
    const qsizetype group = qMax<qsizetype>(1, first / groupSize);
    if (group >= groups)
        return;
    int y = m_groupTops[size_t(group - 1)];
    for (qsizetype i = (group - 1) * groupSize; i < count; ++i) {
        if (i % groupSize == 0 && i / groupSize >= group)
            m_groupTops[size_t(i / groupSize)] = y;
        y += heightOf(i) + spacing;
    }
}

int MarkdownView::totalHeight() const
{
    if (m_words.empty())
        return 0;
    return topOf(blockCount() - 1) + heightOf(blockCount() - 1);
}

qsizetype MarkdownView::blockAt(int y) const
{
    // The last block whose top is at or above y: in the last group starting there, the last
    // of its blocks that does.
    if (m_words.empty())
        return 0;
    const auto after = std::upper_bound(m_groupTops.begin(), m_groupTops.end(), y);
    const qsizetype group = qMax<qsizetype>(0, qsizetype(after - m_groupTops.begin()) - 1);
    const int spacing = MarkdownBlockView::bottomMargin();
    const qsizetype end = qMin(blockCount(), (group + 1) * groupSize);
    qsizetype index = group * groupSize;
    for (int top = m_groupTops[size_t(group)] + heightOf(index) + spacing; index + 1 < end && top <= y; ++index)
        top += heightOf(index + 1) + spacing;
    return index;
}

QRect MarkdownView::shownArea() const
{
    const QWidget* widget = this;
    if (widget->isWindow() || !widget->parentWidget())
        return rect();
    // Only scroll areas' viewports and the window cut what is shown: the ancestors between
    // them hold the view whole. Intersected with those as well, a view scrolled just out of
    // sight would have no place left to measure "near" from.
    QRect area(QPoint(INT_MIN / 4, INT_MIN / 4), QPoint(INT_MAX / 4, INT_MAX / 4));
    QPoint offset;
    while (!widget->isWindow() && widget->parentWidget()) {
        offset += widget->pos();
        widget = widget->parentWidget();
        const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        if (widget->isWindow() || (scrollArea && scrollArea->viewport() == widget))
            area &= widget->rect().translated(-offset);
    }
    return area;
}

void MarkdownView::placeNearView()
{
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    // Blocks measured for the first time change the positions of the blocks after them, and
    // with them which blocks are near: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        m_placeAgain = false;
        const bool changed = placeNearViewOnce();
        if (!changed && !m_placeAgain)
            break;
    }
    m_placing = false;
}

bool MarkdownView::placeNearViewOnce()
{
    // A view the layout has not sized yet would measure its blocks at a width it never has.
    if (m_words.empty() || !testAttribute(Qt::WA_Resized))
        return false;
    const int width = this->width();
    const qsizetype count = blockCount();
    // Where the scroll area is about to be: a move it still owes is already planned for.
    QRect shown = shownArea().translated(0, m_scrollBar ? m_scrollDebt : 0);
    // What the user reads stays where it is: the first block shown that is measured already
    // keeps its place on screen however the blocks around it change (measured for the first
    // time, or estimated again for a new width). Below the whole view, everything is above it.
    const int oldTotal = totalHeight();
    const bool belowView = shown.top() >= oldTotal;
    qsizetype anchor = blockAt(shown.top());
    const int spacing = MarkdownBlockView::bottomMargin();
    for (qsizetype i = anchor, top = topOf(anchor); i < count && top <= shown.bottom(); ++i) {
        if (blockWidget(i) && made(i).measuredWidth == width) {
            anchor = i;
            break;
        }
        top += heightOf(i) + spacing;
    }
    const int anchorY = topOf(anchor);
    const auto moved = [&] { return belowView ? totalHeight() - oldTotal : topOf(anchor) - anchorY; };

    bool changed = false;
    if (width != m_layoutWidth) {
        // Blocks not near view keep their height until they come near.
        m_layoutWidth = width;
        layoutFrom(0);
        shown.translate(0, moved());
        changed = true;
    }

    const int total = totalHeight();
    const int margin = qMax(nearMargin, shown.height());
    qsizetype first = 0;
    qsizetype end = 0;
    qsizetype keepFirst = 0;
    qsizetype keepEnd = 0;
    if (!shown.isEmpty() && shown.bottom() + margin >= 0 && shown.top() - margin < total) {
        first = blockAt(shown.top() - margin);
        end = blockAt(shown.bottom() + margin) + 1;
        keepFirst = blockAt(shown.top() - keepFactor * margin);
        keepEnd = blockAt(shown.bottom() + keepFactor * margin) + 1;
    }

    for (qsizetype i = m_madeFirst; i < m_madeEnd; ++i) {
        if (i < keepFirst || i >= keepEnd)
            dropWidget(made(i));
    }
    // Blocks kept from before stay; those between them and the blocks near view (the view
    // moved by less than the keep margin) get widgets as well.
    qsizetype madeFirst = qMax(m_madeFirst, keepFirst);
    qsizetype madeEnd = qMin(m_madeEnd, keepEnd);
    if (madeFirst >= madeEnd) {
        madeFirst = first;
        madeEnd = end;
    } else if (first < end) {
        madeFirst = qMin(madeFirst, first);
        madeEnd = qMax(madeEnd, end);
    }
    setMadeRange(madeFirst, madeEnd);

    qsizetype changedFrom = count;
    for (qsizetype i = madeFirst; i < madeEnd;) {
        if (made(i).widget) {
            ++i;
            continue;
        }
        // Blocks without a widget are rendered again from the answer's text, a run at a time.
        qsizetype end = i + 1;
        while (end < madeEnd && !made(end).widget)
            ++end;
        const QList<MarkdownBlock> blocks = m_document.blocks(i, end);
        for (const MarkdownBlock& block : blocks) {
            Made& slot = made(i++);
            slot.widget = makeBlock(block);
            slot.measuredWidth = -1;
        }
    }
    for (qsizetype i = madeFirst; i < madeEnd; ++i) {
        Made& slot = made(i);
        if (slot.measuredWidth != width) {
            const int height = slot.widget->heightForWidth(width);
            slot.measuredWidth = width;
            const int old = heightOf(i);
            setMeasured(i, height);
            if (height != old)
                changedFrom = qMin(changedFrom, i);
        }
    }
    if (changedFrom < count) {
        layoutFrom(changedFrom);
        changed = true;
    }
    int top = madeFirst < madeEnd ? topOf(madeFirst) : 0;
    for (qsizetype i = madeFirst; i < madeEnd; ++i) {
        const int height = heightOf(i);
        const Made& slot = made(i);
        const QRect geometry(0, top, width, height);
        top += height + spacing;
        if (slot.widget->geometry() != geometry)
            slot.widget->setGeometry(geometry);
        if (slot.widget->isHidden())
            slot.widget->show();
    }
    if (const int by = moved(); by != 0)
        scrollBy(by);
    if (totalHeight() != oldTotal)
        updateGeometry();
    return changed;
}

int MarkdownView::heightForWidth(int width) const
{
    if (width == m_layoutWidth)
        return totalHeight();
    // Asked for another width (a layout's first guess): what the view would show there
    // before it measures anything, without laying out a single block.
    const int spacing = MarkdownBlockView::bottomMargin();
    qint64 height = 0;
    for (qsizetype i = 0; i < blockCount(); ++i)
        height += heightOf(i, width) + spacing;
    if (!m_words.empty())
        height -= spacing;
    return int(qMin<qint64>(height, INT_MAX / 2));
}

QSize MarkdownView::sizeHint() const
{
    const int width = m_layoutWidth > 0 ? m_layoutWidth : 400;
    return {width, heightForWidth(width)};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {0, 0};
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeNearView();
}

void MarkdownView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeNearView();
}

void MarkdownView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeNearView();
}

bool MarkdownView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchAncestors();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        followAppearance();
    return handled;
}

bool MarkdownView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Scrolling moves an ancestor (the scroll area's content); a resize changes how much
        // of the view is shown.
        placeNearView();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        placeNearView();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MarkdownView::watchAncestors()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(m_watched)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_watched.clear();
    QScrollBar* bar = nullptr;
    for (QWidget* child = this; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        QWidget* ancestor = child->parentWidget();
        ancestor->installEventFilter(this);
        m_watched.append(ancestor);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget());
            !bar && area && area->viewport() == ancestor)
            bar = area->verticalScrollBar();
    }
    if (bar == m_scrollBar)
        return;
    if (m_scrollBar)
        disconnect(m_scrollBar, nullptr, this, nullptr);
    m_scrollBar = bar;
    m_scrollDebt = 0;
    if (bar) {
        connect(bar, &QScrollBar::rangeChanged, this, &MarkdownView::applyScrollDebt);
        // Any other scroll (the user's, the page's own) ends the catching up.
        connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_scrolling && value != m_scrolledTo)
                m_scrollDebt = 0;
        });
    }
}

void MarkdownView::scrollBy(int delta)
{
    if (!m_scrollBar)
        return;
    m_scrollDebt += delta;
    applyScrollDebt();
}

void MarkdownView::applyScrollDebt()
{
    if (!m_scrollBar || m_scrollDebt == 0)
        return;
    const int before = m_scrollBar->value();
    m_scrolling = true;
    m_scrollBar->setValue(before + m_scrollDebt);
    m_scrolling = false;
    m_scrolledTo = m_scrollBar->value();
    m_scrollDebt -= m_scrolledTo - before;
}

void MarkdownView::followAppearance()
{
    const Appearance appearance = Appearances::current();
    if (appearance == m_appearance)
        return;
    // Code blocks and their labels carry the appearance's colours: the ones with widgets are
    // built again now, the others when they come near view. Everything else paints with
    // colours read when painting. This runs inside Qt's or the platform theme's loop over
    // every widget of the application, which goes on to the old widgets: they leave the view
    // now and are deleted once that loop is over.
    m_appearance = appearance;
    m_highlighter = MarkdownCodeHighlighter::forAppearance(appearance);
    for (qsizetype i = m_madeFirst; i < m_madeEnd; ++i) {
        Made& slot = made(i);
        if (!slot.widget || !hasCode(slot.widget->block()))
            continue;
        const MarkdownBlock block = slot.widget->block();
        dropWidget(slot);
        slot.widget = makeBlock(block);
        slot.measuredWidth = -1;
    }
    placeNearView();
}
