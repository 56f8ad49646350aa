#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class LineLimitedLabel;
class QLabel;

// What a toast looks like and says.
struct ToastDisplayMode {
    enum class Kind { alert, hud, banner };
    enum class Animation { slide, pop };
    Kind kind = Kind::alert;
    Animation bannerAnimation = Animation::pop; // banners only
    bool operator==(const ToastDisplayMode&) const = default;
};

struct ToastType {
    enum class Kind { complete, error, systemImage, image, loading, regular };
    Kind kind = Kind::regular;
    QString name; // systemImage / image
    QColor color; // complete, error, systemImage, image
    static ToastType complete(const QColor& color) { return {Kind::complete, {}, color}; }
    static ToastType error(const QColor& color) { return {Kind::error, {}, color}; }
    static ToastType loading() { return {Kind::loading, {}, {}}; }
    static ToastType regular() { return {}; }
    bool operator==(const ToastType&) const = default;
};

struct ToastStyle {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> titleColor;
    std::optional<QColor> subTitleColor;
    std::optional<QFont> titleFont;
    std::optional<QFont> subTitleFont;
};

struct ToastContent {
    ToastDisplayMode displayMode;
    ToastType type;
    std::optional<QString> title;
    std::optional<QString> subTitle;
    std::optional<ToastStyle> style;
};

// The model behind a transient toast: its content and the flag that asks for it.
class Toaster : public QObject {
    Q_OBJECT
public:
    explicit Toaster(QObject* parent = nullptr);

    bool isPresenting() const { return m_isPresenting; }
    void setIsPresenting(bool value);
    ToastContent content() const { return m_content; }
    void setDisplayMode(const ToastDisplayMode& mode);
    void setType(const ToastType& type);
    void setTitle(const std::optional<QString>& title);
    void setSubTitle(const std::optional<QString>& subTitle);
    void setStyle(const std::optional<ToastStyle>& style);

Q_SIGNALS:
    // Before every change of a property, like an observable object's change signal.
    void objectWillChange();
    void isPresentingChanged(bool value);

private:
    bool m_isPresenting = false;
    ToastContent m_content;
};

// Shows toasts over a host view: for a fixed time, dismissable by a click (text from outside
// is always shown as plain text). Bound to a flag: the flag turning true shows a toast built
// from the content at that moment; the toast going away writes false back and then runs the
// completion.
class ToastPresenter : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<bool()> isPresented;
        std::function<void(bool)> setPresented;
    };

    ToastPresenter(QWidget* host, int durationMs, bool tapToDismiss, std::function<ToastContent()> content,
                   std::function<void()> completion = {});

    void setBinding(Binding binding) { m_binding = std::move(binding); }
    // Shows the toast when the flag turned true, hides it when it turned false.
    void sync();
    // Binds to a Toaster model (its isPresenting flag and content).
    static ToastPresenter* forToaster(QWidget* host, Toaster* toaster, int durationMs = 2000);

    bool isShowing() const { return isVisible(); }
    const ToastContent& shownContent() const { return m_shown; }
    int durationMs() const { return m_durationMs; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    // What the timer or a click does: hide, write false, run the completion.
    void dismiss();
    QString titleText() const;
    QString subTitleText() const;
    // The labels drawing the title and the subtitle (for tests of what is on screen).
    const LineLimitedLabel* titleLabel() const { return m_title; }
    const LineLimitedLabel* subTitleLabel() const { return m_subTitle; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void place();

    QPointer<QWidget> m_host;
    int m_durationMs;
    bool m_tapToDismiss;
    std::function<ToastContent()> m_content;
    std::function<void()> m_completion;
    Binding m_binding;
    ToastContent m_shown;
    QTimer m_timer;
    QLabel* m_icon;
    LineLimitedLabel* m_title;
    LineLimitedLabel* m_subTitle;
    bool m_dismissing = false;
};
