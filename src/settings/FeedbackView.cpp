/*
 * Builds the feedback form over a FeedbackModel and keeps both in step: edits and rating changes
 * write to the model, and model signals update the editor, rating bar and alert. Submit calls the
 * model's submitFeedback; the model's alert flag opens or closes a window-modal message box whose
 * title and text come from its success flag and failure message. An event filter gives the editor
 * its rounded frame, reshaping the editor's mask and an overlay outline on resize and painting the
 * outline's stroke.
 */
#include "settings/FeedbackView.h"

#include "settings/FeedbackModel.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/AxisRatingBar.h"
#include "ui/ButtonStyles.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int margin = 16;
constexpr int editorHeight = 100;
constexpr qreal editorRadius = 8;
} // namespace

FeedbackView::FeedbackView(FeedbackModel& model, QWidget* parent)
    : QWidget(parent)
    , feedbackModel(model)
{
    setFixedSize(viewWidth, viewHeight);
    setAutoFillBackground(true);
    AppearanceChange::setColor(this, QPalette::Window, [] { return QApplication::palette().color(QPalette::Window); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(20);

    // The editor box: the editor, and on top of it the placeholder while the text is empty.
    m_editorBox = new QWidget(this);
    m_editorBox->setFixedHeight(editorHeight);
    m_editorBox->installEventFilter(this);
    auto* boxLayout = new QVBoxLayout(m_editorBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new QPlainTextEdit(m_editorBox);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->document()->setDocumentMargin(10);
    m_editor->setPlainText(feedbackModel.content());
    m_editor->setBackgroundRole(QPalette::Base);
    boxLayout->addWidget(m_editor);
    m_placeholder = new QLabel(QStringLiteral("Ideas or suggestions to improve our product"), m_editorBox);
    // Clicks pass through the placeholder and the outline to the editor underneath.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppearanceChange::setColor(m_placeholder, QPalette::WindowText, [] { return KitColor::gray(); });
    m_placeholder->setContentsMargins(14, 10, 14, 10);
    m_placeholder->move(0, 0);
    m_placeholder->adjustSize();
    m_outline = new QWidget(m_editorBox);
    m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_outline->installEventFilter(this);
    layout->addWidget(m_editorBox);

    layout->addStretch(1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    // Five stars, half steps; the value lives in the model.
    FeedbackModel* store = &feedbackModel;
    m_ratingBar = new AxisRatingBar(Binding<double>{[store] { return store->rating(); },
                                                    [store](const double& rating) { store->setRating(rating); }},
                                    ARConstant::feedback(), AxisRatingBar::star(5, 1, [] { return KitColor::gray(); }),
                                    AxisRatingBar::star(5, 1, [] { return NamedColor::themeColor(); }), this);
    bottom->addWidget(m_ratingBar, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_submit = new StyledButton(QStringLiteral("Submit"), std::make_shared<SimpleButtonStyle>(), this);
    m_submit->setFixedSize(100, 30);
    bottom->addWidget(m_submit, 0, Qt::AlignVCenter);
    layout->addLayout(bottom);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // The text goes to the model exactly as typed.
        feedbackModel.setContent(m_editor->toPlainText());
        updatePlaceholder();
    });
    connect(&feedbackModel, &FeedbackModel::contentChanged, this, [this](const QString& content) {
        // The guard ends the round trip: typing emits textChanged, the model stores the text and
        // emits contentChanged with the same string, and the editor is left alone rather than
        // reset with setPlainText, which would emit textChanged again and move the cursor.
        if (m_editor->toPlainText() != content)
            m_editor->setPlainText(content);
        updatePlaceholder();
    });
    connect(&feedbackModel, &FeedbackModel::ratingChanged, m_ratingBar, &AxisRatingBar::refresh);
    connect(m_submit, &StyledButton::clicked, &feedbackModel, &FeedbackModel::submitFeedback);
    // submitFeedback lowers the alert flag and clears the outcome before sending, and the
    // completion raises the flag only after setting the outcome, so updateAlert always reads final
    // values.
    connect(&feedbackModel, &FeedbackModel::showAlertChanged, this, &FeedbackView::showAlertChanged);
    connect(&feedbackModel, &FeedbackModel::submitSucceededChanged, this, &FeedbackView::updateAlert);
    connect(&feedbackModel, &FeedbackModel::failMessageChanged, this, &FeedbackView::updateAlert);
    updatePlaceholder();
    // The model outlives any view, so a view built while the alert flag is still on opens the
    // alert at once.
    if (feedbackModel.showAlert())
        showAlertChanged(true);
}

QString FeedbackView::alertTitle() const
{
    return feedbackModel.submitSucceeded() ? QStringLiteral("Thank you for your feedback!")
                                           : QStringLiteral("Submission Failed");
}

QString FeedbackView::alertMessage() const
{
    if (feedbackModel.submitSucceeded())
        return QStringLiteral("If you have any more feedback or need assistance, feel free to contact us.");
    QString message = QStringLiteral("We encountered an issue while submitting your feedback. Please try again later.");
    // A server message, when the last submission left one, is appended in parentheses.
    if (const auto& failMessage = feedbackModel.failMessage())
        message += QStringLiteral("(") + *failMessage + QStringLiteral(")");
    return message;
}

void FeedbackView::closeFeedbackWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Matches the object name FeedbackWindow gives itself; that window deletes itself on
        // close, taking this view with it.
        if (window->objectName() == QLatin1String("feedback")) {
            window->close();
            return;
        }
    }
}

void FeedbackView::updatePlaceholder()
{
    m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    // The placeholder and then the outline are raised, so the outline stays topmost and the
    // placeholder sits over the editor.
    m_placeholder->raise();
    m_outline->raise();
}

void FeedbackView::showAlertChanged(bool show)
{
    if (!show) {
        if (m_alert) {
            QMessageBox* alert = m_alert;
            // m_alert is cleared before close(), so the finished handler, if close triggers it,
            // finds m_alert no longer pointing at this box and leaves its deletion to this branch.
            m_alert = nullptr;
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    // An alert already open is refreshed in place instead of a second one being stacked.
    if (m_alert) {
        updateAlert();
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setWindowModality(Qt::WindowModal);
    // Cancel takes the accept role and is the default, so Enter keeps the window; Close is the
    // escape button, so Escape counts as Close.
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::AcceptRole);
    QPushButton* close = alert->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(close);
    m_alert = alert;
    updateAlert();
    connect(alert, &QMessageBox::finished, this, [this, alert, close] {
        const bool closes = alert->clickedButton() == close;
        if (m_alert == alert) {
            m_alert = nullptr;
            alert->deleteLater();
        }
        // This write emits showAlertChanged(false) back into this view; m_alert was cleared just
        // above, so that call closes nothing.
        feedbackModel.setShowAlert(false);
        if (closes)
            closeFeedbackWindow();
    });
    alert->open();
}

void FeedbackView::updateAlert()
{
    if (!m_alert)
        return;
    m_alert->setWindowTitle(alertTitle());
    // The title is HTML-escaped before being wrapped in bold tags, so its own characters are never
    // read as markup.
    m_alert->setText(QStringLiteral("<b>%1</b>").arg(alertTitle().toHtmlEscaped()));
    const QString message = alertMessage();
    m_alert->setInformativeText(message);
    // The message may carry the server's own words. The box's informative label guesses rich
    // text and opens links by itself; what the server sends is shown as it is, never as markup.
    for (QLabel* label : m_alert->findChildren<QLabel*>()) {
        // The informative label is found by its text being equal to the message just set.
        if (label->text() != message)
            continue;
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

bool FeedbackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editorBox) {
        if (event->type() == QEvent::Resize) {
            QPainterPath path;
            path.addRoundedRect(QRectF(m_editorBox->rect()), editorRadius, editorRadius);
            // The mask clips the editor to the rounded rectangle so its square corners don't show
            // outside the outline; it is sized from the box, hence rebuilt on each resize.
            m_editor->setMask(QRegion(path.toFillPolygon().toPolygon()));
            m_placeholder->setFixedWidth(m_editorBox->width());
            m_outline->setGeometry(m_editorBox->rect());
            m_outline->raise();
        }
    } else if (watched == m_outline && event->type() == QEvent::Paint) {
        // The outline lies over the editor's edge.
        QPainter painter(m_outline);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KitColor::gray(0.2), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel stroke lands on whole pixels inside the widget;
        // returning true skips the outline's own painting.
        painter.drawRoundedRect(QRectF(m_outline->rect()).adjusted(0.5, 0.5, -0.5, -0.5), editorRadius, editorRadius);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
