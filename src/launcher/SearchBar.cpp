/*
 * A rounded search field made of a magnifying-glass icon, a frameless line edit and a clear
 * button, painted over a translucent background. User edits and the clear button write the text
 * out through the `m_text` binding, and `syncText` pulls it back in from the binding. An event
 * filter on the line edit reports focus through `m_focusState` when one is given, else into
 * `m_ownFocusState`, and `applyFocusState` moves the focus into the field when the wanted state is
 * true. Symbols are redrawn on each appearance change at the widget's pixel ratio.
 */
#include "launcher/SearchBar.h"

#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

SearchBar::SearchBar(Binding<QString> text, std::optional<Binding<bool>> focusState, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_focusState(std::move(focusState))
    , m_lineEdit(new QLineEdit)
    , m_clearButton(new QToolButton)
    , m_glass(new QLabel)
{
    setObjectName(QStringLiteral("SearchBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_lineEdit->setPlaceholderText(QStringLiteral("Search or type a command..."));
    m_lineEdit->setFrame(false);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_lineEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    AppearanceChange::followTextColors(m_lineEdit);
    QFont font = m_lineEdit->font();
    font.setPixelSize(14);
    m_lineEdit->setFont(font);
    // Starts from the binding's value; the clear button below shows only when that value is
    // non-empty.
    m_lineEdit->setText(m_text.value());
    m_lineEdit->installEventFilter(this);
    // Focusing the bar itself puts the keyboard focus in the line edit.
    setFocusProxy(m_lineEdit);

    m_clearButton->setObjectName(QStringLiteral("SearchBarClear"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setFocusPolicy(Qt::NoFocus); // never a stop of the keyboard focus
    m_clearButton->setCursor(Qt::ArrowCursor);
    m_clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_clearButton->setIconSize({14, 14});
    m_clearButton->setToolTip(QString());
    m_clearButton->setVisible(!m_lineEdit->text().isEmpty());

    m_glass->setFixedSize(16, 16);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(m_glass, 0, Qt::AlignVCenter);
    row->addWidget(m_lineEdit, 1, Qt::AlignVCenter);
    row->addWidget(m_clearButton, 0, Qt::AlignVCenter);
    AppearanceChange::follow(this, [this] { refreshSymbols(); });

    // `textEdited` fires only for user edits, not for `setText`, so `syncText` writing the
    // binding's value into the field never writes it back into the binding.
    connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString& edited) {
        m_clearButton->setVisible(!edited.isEmpty());
        m_text.setValue(edited);
    });
    // `clear()` is a programmatic change and does not emit `textEdited`, so the binding and the
    // button are updated here by hand.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        m_lineEdit->clear();
        m_clearButton->setVisible(false);
        m_text.setValue(QString());
    });
}

QString SearchBar::text() const
{
    return m_lineEdit->text();
}

void SearchBar::syncText()
{
    // `setText` runs only on a difference, so an unchanged value leaves the cursor and selection
    // where they are.
    const QString value = m_text.value();
    if (m_lineEdit->text() != value)
        m_lineEdit->setText(value);
    m_clearButton->setVisible(!value.isEmpty());
}

void SearchBar::applyFocusState()
{
    // This can only take the focus; a false wanted state never removes it.
    const bool wanted = m_focusState ? m_focusState->value() : m_ownFocusState;
    if (wanted && !m_lineEdit->hasFocus())
        m_lineEdit->setFocus(Qt::OtherFocusReason);
}

QColor SearchBar::backgroundColor()
{
    return Appearances::current() == Appearance::dark ? KitColor::black(0.05) : KitColor::white(0.1);
}

void SearchBar::refreshSymbols()
{
    const qreal dpr = devicePixelRatioF();
    m_glass->setPixmap(SystemSymbol::pixmap(QStringLiteral("magnifyingglass"), {16, 16}, KitColor::gray(), dpr));
    m_clearButton->setIcon(
        QIcon(SystemSymbol::pixmap(QStringLiteral("xmark.circle.fill"), {14, 14}, KitColor::gray(), dpr)));
}

SearchBar::~SearchBar()
{
    // The field loses the focus while it is destroyed; its owner must not hear of it then.
    m_lineEdit->removeEventFilter(this);
}

void SearchBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel stroke on the pixel grid and inside the widget's
    // rect.
    const QPainterPath shape = roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
    painter.fillPath(shape, backgroundColor());
    painter.strokePath(shape, QPen(AppTheme::shared().selected().colors().borderSearchBar(), 1));
}

void SearchBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Q_EMIT shown();
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on afterwards, so the field still handles its own focus change.
    if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (m_focusState)
            m_focusState->setValue(focused);
        else
            m_ownFocusState = focused;
    }
    return QWidget::eventFilter(watched, event);
}
