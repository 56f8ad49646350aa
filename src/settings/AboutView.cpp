/*
 * Builds the About tab top to bottom: a header with the icon, name, version and two link labels, a
 * session note only when WaylandNotice applies, a horizontal rule, and a fixed-height footer
 * holding the Feedback button. Every outward action goes through an Environment callback that is
 * tested before the call, so an empty callback makes its link or button do nothing.
 * defaultEnvironment sets only openURL, so Feedback does nothing unless the caller also supplies
 * openWindow.
 */
#include "settings/AboutView.h"

#include "core/Constants.h"
#include "platform/Platform.h"
#include "settings/WaylandNotice.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A rich-text anchor to "#" in the theme colour. The caption is HTML-escaped so it shows
// literally, and external opening is off, so a click only emits linkActivated, which the
// constructor connects to the environment.
QLabel* link(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:none\">%2</a>")
                       .arg(NamedColor::themeColor().name(), text.toHtmlEscaped()));
    label->setCursor(Qt::PointingHandCursor);
    label->setOpenExternalLinks(false);
    return label;
}

// A plain line in the palette's Mid colour. A vertical one is fixed at 14 pixels so the separator
// between the links stays short instead of taking the row's height.
QFrame* rule(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    if (orientation == Qt::Vertical)
        line->setFixedHeight(14);
    return line;
}

} // namespace

AboutView::Environment AboutView::defaultEnvironment()
{
    Environment environment;
    // Only the browser opener is set; openWindow stays empty for the caller to fill.
    environment.openURL = [](const QUrl& url) { platform::current().workspace().openURL(url); };
    return environment;
}

QUrl AboutView::twitterURL()
{
    return QUrl(QStringLiteral("https://twitter.com/quorbelapp"));
}

AboutView::AboutView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    // No outer margins or spacing: the header, note and footer each set their own padding.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(28, 40, 28, 40);
    headerLayout->setAlignment(Qt::AlignTop);
    auto* icon = new QLabel(header);
    icon->setFixedSize(80, 80);
    // The 128-pixel asset is drawn at 80 × 80 with the widget's device pixel ratio, so it stays
    // sharp on high-density screens.
    icon->setPixmap(ImageAsset::pixmap(QStringLiteral("AppIcon_128"), QSize(80, 80), devicePixelRatioF()));
    headerLayout->addWidget(icon, 0, Qt::AlignTop);
    headerLayout->addSpacing(20);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(QStringLiteral("Quorbel"), header);
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    name->setFont(title);
    texts->addWidget(name);
    texts->addSpacing(4);
    m_version = new QLabel(appVersionText(), header);
    // The colour is handed over as a function rather than a fixed value.
    AppearanceChange::setColor(m_version, QPalette::WindowText, [] { return KitColor::secondary(); });
    texts->addWidget(m_version);
    texts->addSpacing(20);
    auto* links = new QHBoxLayout;
    links->setSpacing(20);
    m_website = link(QStringLiteral("Website"), header);
    links->addWidget(m_website);
    links->addWidget(rule(Qt::Vertical, header));
    m_twitter = link(QStringLiteral("Twitter"), header);
    links->addWidget(m_twitter);
    links->addStretch(1);
    texts->addLayout(links);
    headerLayout->addLayout(texts, 0);
    headerLayout->addStretch(1);
    layout->addWidget(header);

    // Without the notice, m_sessionNote stays null, which is what sessionNote() reports in other
    // sessions.
    if (WaylandNotice::applies()) {
        // What works in this session, where the user looks for what the program is.
        m_sessionNote = new QLabel(WaylandNotice::aboutLine(), this);
        m_sessionNote->setWordWrap(true);
        m_sessionNote->setContentsMargins(28, 0, 28, 16);
        AppearanceChange::setColor(m_sessionNote, QPalette::WindowText, [] { return KitColor::secondary(); });
        layout->addWidget(m_sessionNote);
    }

    layout->addWidget(rule(Qt::Horizontal, this));

    auto* footer = new QWidget(this);
    footer->setFixedHeight(60);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 0, 16, 0);
    footerLayout->setSpacing(20);
    footerLayout->addStretch(1);
    auto* label = new QWidget;
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(4);
    auto* symbol = new QLabel(label);
    // This function draws the symbol pixmap in the primary colour and at the label's own pixel
    // ratio.
    AppearanceChange::follow(symbol, [symbol] {
        symbol->setPixmap(SystemSymbol::pixmap(QStringLiteral("bubble.left.and.text.bubble.right"), QSize(16, 16),
                                               KitColor::primary(), symbol->devicePixelRatioF()));
    });
    labelLayout->addWidget(symbol);
    labelLayout->addWidget(new QLabel(QStringLiteral("Feedback"), label));
    m_feedback = new StyledButton(label, std::make_shared<SimpleButtonStyle>(), footer);
    m_feedback->setFixedSize(100, 30);
    footerLayout->addWidget(m_feedback);
    layout->addWidget(footer);

    // Each handler checks its callback first, so an Environment built without openURL leaves both
    // links inert.
    connect(m_website, &QLabel::linkActivated, this, [this] {
        if (m_environment.openURL)
            m_environment.openURL(baseURL());
    });
    connect(m_twitter, &QLabel::linkActivated, this, [this] {
        if (m_environment.openURL)
            m_environment.openURL(twitterURL());
    });
    connect(m_feedback, &StyledButton::clicked, this, &AboutView::openFeedback);
}

void AboutView::openFeedback()
{
    if (m_environment.openWindow)
        m_environment.openWindow(QStringLiteral("feedback"));
}
