#pragma once

#include "platform/PasteboardChanges.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace platform {

// One representation of the pasteboard's contents: a MIME type and its bytes.
struct PasteboardFormat {
    QString type;
    QByteArray data;
    friend bool operator==(const PasteboardFormat&, const PasteboardFormat&) = default;
};

// Everything the pasteboard held at one moment, every format in the owner's order.
struct PasteboardContents {
    QList<PasteboardFormat> formats;
    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const PasteboardContents&, const PasteboardContents&) = default;
};

// The plain text on the pasteboard at one moment, with whether its owner marked it a
// password manager's secret.
struct PasteboardText {
    std::optional<QString> string;
    bool holdsSecret = false;
    friend bool operator==(const PasteboardText&, const PasteboardText&) = default;
};

// The general (copy and paste) pasteboard, shared by every application.
// Every write replaces the whole contents and moves the change count, also when the
// new contents equal the old ones; changes made by other applications move it too.
// May be used from any thread.
class Pasteboard {
public:
    // The plain-text type; string() and setString() use it.
    static inline const QString stringType = QStringLiteral("text/plain");
    // The mark password managers put beside a copied secret.
    static inline const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");

    virtual ~Pasteboard();

    // Grows with every change of the contents; stays 0 when changes cannot be observed.
    virtual qint64 changeCount() const = 0;
    // The plain text on the pasteboard; none when it holds no text or cannot be read.
    virtual std::optional<QString> string() const = 0;
    // Replaces the contents with one plain-text string; ignored when it cannot be written.
    virtual void setString(const QString& string) = 0;
    // Empties the pasteboard; ignored when it cannot be written.
    virtual void clearContents() = 0;
    // The types on the pasteboard in the owner's order; empty when it cannot be read.
    virtual QStringList types() const = 0;
    // The bytes of one type; none when that type is not there or cannot be read.
    virtual std::optional<QByteArray> data(const QString& type) const = 0;
    // Every format with its bytes; empty contents when it cannot be read.
    virtual PasteboardContents snapshot() const = 0;
    // Replaces the contents with exactly these formats (empty contents clear it);
    // false when it cannot be written.
    virtual bool restore(const PasteboardContents& contents) = 0;

    // Whether the contents carry a password manager's secret mark
    // (passwordManagerHintType = "secret"): such text is never read for the user's context.
    bool holdsSecret() const;

    // Reads the plain text and the secret mark (as string() and holdsSecret() do) without
    // holding up the calling thread: the pasteboard's owner is another application, which may
    // take long to answer or never answer. `done` is called on the main thread, on a later turn
    // of its loop, with what was read; never when `context` is gone by then. Reads are answered
    // in any order; the caller tells them apart. Call it on the main thread.
    virtual void readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done) = 0;
    // Reads every format with its bytes (as snapshot() does) in the same way: `done` is called on
    // the main thread, on a later turn of its loop, never when `context` is gone by then. When
    // the owner stops answering (past the layer's time limit), the formats read until then, and
    // `whole` false. Call it on the main thread.
    virtual void snapshotInBackground(QObject* context,
                                      std::function<void(const PasteboardContents& contents, bool whole)> done) = 0;

    // Emits after every change the change count shows; never when changes cannot be
    // observed. Lives on the thread that made the pasteboard (the main thread).
    PasteboardChanges& changes() { return m_changes; }

protected:
    // Implementations call this each time their change count moves.
    void notifyChanged() { m_changes.notify(); }

private:
    PasteboardChanges m_changes;
};

} // namespace platform
