#pragma once

#include "platform/Pasteboard.h"
#include "platform/x11/XConnection.h"
#include "support/Eventually.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Another application owning the CLIPBOARD (or another selection, PRIMARY) on an X connection of
// its own, served by hand: it answers only in serve(), so a test decides when (and whether) each
// request is answered, and how (whole, in pieces, or not at all).
class X11ClipboardOwner {
public:
    explicit X11ClipboardOwner(std::unique_ptr<platform::x11::XConnection> connection, const char* selection = "CLIPBOARD")
        : m_connection(std::move(connection))
    {
        Display* display = m_connection->display();
        m_window = XCreateSimpleWindow(display, m_connection->root(), 0, 0, 1, 1, 0, 0, 0);
        m_selection = m_connection->atom(selection);
        XSetSelectionOwner(display, m_selection, m_window, CurrentTime);
        XSync(display, False);
    }
    ~X11ClipboardOwner()
    {
        XDestroyWindow(m_connection->display(), m_window);
        XSync(m_connection->display(), False);
    }

    // Takes the selection anew, as an application does when its selection changes.
    void takeAgain()
    {
        XSetSelectionOwner(m_connection->display(), m_selection, m_window, CurrentTime);
        XFlush(m_connection->display());
    }
    // Its connection to the X server: windows made on it belong to the owner's application.
    Display* display() const { return m_connection->display(); }

    // What it answers: the text as UTF8_STRING and, when set, the password manager's mark.
    QByteArray text;
    std::optional<QByteArray> hint;
    // Answers longer than this go in pieces of this size (X's INCR transfer); 0: whole.
    int pieceBytes = 0;
    // More targets with their bytes, in the order TARGETS lists them (after UTF8_STRING); when
    // set, TARGETS is answered.
    QList<std::pair<QByteArray, QByteArray>> formats;
    // Targets it leaves unanswered, as an owner that stopped answering does.
    QStringList ignored;
    // The targets asked for so far, by name.
    QStringList asked;
    // The pieces sent so far, the empty one that ends a transfer included.
    int piecesSent = 0;
    // Once it has answered for its text, it selects this text and takes the selection again, in
    // the same breath: as an application that handles the next key typed at once.
    std::optional<QByteArray> textAfterAnswer;

    // Answers every request, and sends the next piece of a transfer once the requestor has taken
    // the last; the count of requests answered.
    int serve()
    {
        Display* display = m_connection->display();
        int served = 0;
        while (XPending(display)) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == PropertyNotify)
                sendNextPiece(event.xproperty);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = None;
            char* name = XGetAtomName(display, request.target);
            const QString target = QString::fromLatin1(name);
            XFree(name);
            asked << target;
            if (ignored.contains(target))
                continue;
            std::optional<QByteArray> answer;
            if (target == QLatin1String("UTF8_STRING"))
                answer = text;
            else if (target == platform::Pasteboard::passwordManagerHintType)
                answer = hint;
            for (const auto& [name, bytes] : std::as_const(formats)) {
                if (target == QLatin1String(name))
                    answer = bytes;
            }
            if (target == QLatin1String("TARGETS") && !formats.isEmpty()) {
                QList<long> atoms{long(m_connection->atom("TARGETS")), long(m_connection->atom("UTF8_STRING"))};
                for (const auto& format : std::as_const(formats))
                    atoms << long(m_connection->atom(format.first.constData()));
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms.constData()), int(atoms.size()));
                reply.property = request.property;
            } else if (answer && pieceBytes > 0 && answer->size() > pieceBytes) {
                // The requestor deletes the property to ask for each piece.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                m_transfer = Transfer{request.requestor, request.property, request.target, *answer, 0};
                const long length = long(answer->size());
                XChangeProperty(display, request.requestor, request.property, m_connection->atom("INCR"), 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&length), 1);
                reply.property = request.property;
            } else if (answer) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(answer->constData()), int(answer->size()));
                reply.property = request.property;
            }
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            if (answer && target == QLatin1String("UTF8_STRING") && textAfterAnswer) {
                text = *std::exchange(textAfterAnswer, std::nullopt);
                takeAgain();
            }
            XFlush(display);
            ++served;
        }
        return served;
    }

    // Runs the event loop and answers every request as it comes until `done` holds; false once
    // the patience is spent.
    template<typename Condition>
    bool serveUntil(const Condition& done)
    {
        return eventually::until([&] {
            serve();
            return done();
        });
    }

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        QByteArray data;
        qsizetype sent;
    };

    void sendNextPiece(const XPropertyEvent& event)
    {
        if (!m_transfer || event.state != PropertyDelete || event.window != m_transfer->requestor
            || event.atom != m_transfer->property)
            return;
        Display* display = m_connection->display();
        const QByteArray piece = m_transfer->data.mid(m_transfer->sent, pieceBytes);
        m_transfer->sent += piece.size();
        XChangeProperty(display, m_transfer->requestor, m_transfer->property, m_transfer->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.constData()), int(piece.size()));
        XFlush(display);
        ++piecesSent;
        if (piece.isEmpty()) {
            XSelectInput(display, m_transfer->requestor, NoEventMask);
            m_transfer.reset();
        }
    }

    std::unique_ptr<platform::x11::XConnection> m_connection;
    Window m_window = 0;
    Atom m_selection = 0;
    std::optional<Transfer> m_transfer;
};
