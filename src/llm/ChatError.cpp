/*
 * Builds chat failures through named factories and turns them into status and log text. Every
 * factory goes through the private constructor with a kind and a description; only completion()
 * also stores the gateway's error object, and only transport() stores a network error number.
 * withHttpStatus copies an error and attaches a status, preferring the standard reason phrase over
 * the server's own. statusLine and description then build the log line from the kind's text and
 * that status.
 */
#include "llm/ChatError.h"

namespace {

// The standard reason phrases. A proxy's own phrase ("Proxy Error") or none at all (HTTP/2
// has none) would tell the user less than the status's name.
QString standardReasonPhrase(int status)
{
    // Any status not listed, such as 418 or 599, gives an empty string, and withHttpStatus then
    // falls back on the server's own phrase.
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 203: return QStringLiteral("Non-Authoritative Information");
    case 204: return QStringLiteral("No Content");
    case 206: return QStringLiteral("Partial Content");
    case 300: return QStringLiteral("Multiple Choices");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Content Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Content");
    case 423: return QStringLiteral("Locked");
    case 424: return QStringLiteral("Failed Dependency");
    case 425: return QStringLiteral("Too Early");
    case 426: return QStringLiteral("Upgrade Required");
    case 428: return QStringLiteral("Precondition Required");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 451: return QStringLiteral("Unavailable For Legal Reasons");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    case 506: return QStringLiteral("Variant Also Negotiates");
    case 507: return QStringLiteral("Insufficient Storage");
    case 508: return QStringLiteral("Loop Detected");
    case 510: return QStringLiteral("Not Extended");
    case 511: return QStringLiteral("Network Authentication Required");
    default: return {};
    }
}

// A server's own phrase is shown only for statuses without a standard one: one short line.
QString cleanedReasonPhrase(const QString& phrase)
{
    // simplified trims the ends and folds newlines and runs of spaces into one space.
    // Non-printable characters are then dropped, and left(80) caps the length, so a 200-character
    // proxy phrase keeps only its first 80 characters.
    QString line = phrase.simplified();
    line.removeIf([](QChar c) { return !c.isPrint(); });
    return line.left(80);
}

} // namespace

ChatError::ChatError(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
{
}

ChatError ChatError::completion(ChatCompletionError error)
{
    // The description stays empty because kindDescription builds a completion's text from the
    // stored gateway object instead.
    ChatError result(Kind::completion, {});
    result.m_completion = std::move(error);
    return result;
}

ChatError ChatError::cancelled()
{
    return ChatError(Kind::cancelled, QStringLiteral("the request was cancelled"));
}

ChatError ChatError::timedOut()
{
    return ChatError(Kind::timedOut, QStringLiteral("the request timed out"));
}

ChatError ChatError::transport(int networkError, QString description)
{
    ChatError result(Kind::transport, std::move(description));
    result.m_networkError = networkError;
    return result;
}

ChatError ChatError::decoding(QString description)
{
    return ChatError(Kind::decoding, std::move(description));
}

ChatError ChatError::httpError(int status, QString reasonPhrase)
{
    // The description is empty on purpose, since description() prints only "HTTP " and the status
    // line for this kind.
    return ChatError(Kind::httpStatus, {}).withHttpStatus(status, std::move(reasonPhrase));
}

ChatError ChatError::withHttpStatus(int status, QString reasonPhrase) const
{
    ChatError result = *this;
    // A zero or negative status is stored as 0, and the phrase is then cleared even if one was
    // passed. For example, (502, "Proxy Error") keeps 502 with "Bad Gateway", (599, " odd\n text
    // ") keeps 599 with "odd text", and (-1, "x") keeps 0 with an empty phrase.
    result.m_httpStatus = status > 0 ? status : 0;
    const QString standard = standardReasonPhrase(status);
    result.m_reasonPhrase = result.m_httpStatus == 0 ? QString()
                            : standard.isEmpty()      ? cleanedReasonPhrase(reasonPhrase)
                                                      : standard;
    return result;
}

QString ChatError::statusLine() const
{
    if (m_httpStatus == 0)
        return {};
    // A status without a standard phrase whose server phrase is blank gives only the number, such
    // as "599".
    if (m_reasonPhrase.isEmpty())
        return QString::number(m_httpStatus);
    return QStringLiteral("%1 %2").arg(m_httpStatus).arg(m_reasonPhrase);
}

QString ChatError::description() const
{
    // This gives lines such as "HTTP 502 Bad Gateway". A status stored as 0 leaves only "HTTP ".
    if (m_kind == Kind::httpStatus)
        return QStringLiteral("HTTP ") + statusLine();
    if (m_httpStatus == 0)
        return kindDescription();
    // Other kinds put the status in parentheses, for example "the request timed out (HTTP 504
    // Gateway Timeout)".
    return kindDescription() + QStringLiteral(" (HTTP ") + statusLine() + QLatin1Char(')');
}

QString ChatError::kindDescription() const
{
    switch (m_kind) {
    case Kind::completion: {
        // m_completion is set only by completion(), and copies made by withHttpStatus keep it, so
        // it is present for this kind.
        const ChatCompletionError& e = *m_completion;
        return QStringLiteral("ChatCompletionError(type: %1, code: %2, message: %3)")
            .arg(e.type, e.code.value_or(QStringLiteral("none")), e.message);
    }
    case Kind::cancelled:
    case Kind::timedOut:
        return m_description;
    case Kind::transport:
        return QStringLiteral("network error %1: %2").arg(m_networkError).arg(m_description);
    case Kind::decoding:
        return QStringLiteral("decoding failed: ") + m_description;
    // description() answers this kind before calling here, so falling through only returns the
    // stored description, which is empty.
    case Kind::httpStatus:
        break;
    }
    return m_description;
}
