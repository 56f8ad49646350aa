/*
 * Turns a fatal signal into a report file and sends the previous run's report at the next start.
 * start validates the DSN, creates the cache folder, precomputes the report path and installs
 * onFatalSignal for each signal in fatalSignals. It then hands any leftover file to
 * sendPendingReport, which builds a JSON event and passes it to a Sender. The process-wide flags
 * started, enabled and currentOptions are shared by every static method, and resetForTesting
 * clears them.
 */
#include "app/CrashReporter.h"
#include "core/Network.h"

#include "core/Constants.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// started makes start run once per process. enabled is true only when a parsable DSN was given,
// and it gates both the handlers and sending.
bool started = false;
bool enabled = false;
CrashReporter::Options currentOptions;
// Prepared before any crash: a signal handler may not allocate.
QByteArray reportPathBytes;

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};

void writeAll(int fd, const char* text, size_t length)
{
    // write may accept fewer bytes than asked, so the loop advances until everything is out. It
    // gives up on an error or a zero-byte write instead of spinning.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void onFatalSignal(int signalNumber)
{
    // O_TRUNC means a later crash overwrites an unsent report instead of appending to it. The mode
    // 0600 keeps the file to the owner.
    const int fd = ::open(reportPathBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[64];
        int length = 0;
        // Only async-signal-safe work here: format the signal number by hand.
        const char prefix[] = "signal ";
        std::memcpy(line, prefix, sizeof(prefix) - 1);
        length = sizeof(prefix) - 1;
        char digits[12];
        int count = 0;
        int value = signalNumber;
        // Digits come out least significant first and are copied back reversed: signal 11 produces
        // "signal 11\n". At most 11 digits are stored, which bounds digits[12].
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 11);
        while (count > 0)
            line[length++] = digits[--count];
        line[length++] = '\n';
        writeAll(fd, line, static_cast<size_t>(length));
        void* frames[64];
        const int frameCount = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, frameCount, fd);
        ::close(fd);
    }
    // Restoring the default action and raising again lets the process still die from the original
    // signal, with its usual exit status, after the report is written.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

QUrl CrashReporter::Dsn::storeUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    url.setPath(QStringLiteral("/api/%1/store/").arg(projectId));
    return url;
}

std::optional<CrashReporter::Dsn> CrashReporter::Dsn::parse(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression projectPattern(QStringLiteral("^/([0-9]+)$"));
    // The user name must be exactly 32 lowercase hex digits, and the path a single all-digit
    // segment: "/42" yields project "42", while "/x/42" or "/42/" is rejected.
    if (!keyPattern.match(url.userName()).hasMatch())
        return std::nullopt;
    const auto project = projectPattern.match(url.path());
    if (!project.hasMatch())
        return std::nullopt;
    return Dsn{url.userName(), url.host(), url.port(), project.captured(1)};
}

bool CrashReporter::start(const Options& options, const Sender& sender)
{
    if (started)
        return enabled;
    started = true;
    currentOptions = options;
    // An empty or unparsable DSN leaves reporting off, with no handlers installed and no folder
    // created.
    enabled = !options.dsn.isEmpty() && Dsn::parse(options.dsn).has_value();
    if (!enabled)
        return false;

    // The folder is created now because the signal handler cannot create it; open would fail
    // without it.
    QDir().mkpath(applicationCacheDirectory());
    reportPathBytes = QFile::encodeName(pendingReportPath());
    for (int signalNumber : fatalSignals)
        std::signal(signalNumber, onFatalSignal);
    // Sending needs a running application object for the network; without one, the report stays on
    // disk for a later start.
    if (QCoreApplication::instance())
        sendPendingReport(sender ? sender : networkSender());
    return true;
}

bool CrashReporter::isEnabled()
{
    return enabled;
}

const CrashReporter::Options& CrashReporter::options()
{
    return currentOptions;
}

const char* CrashReporter::configuredDsn()
{
    return build_config::crashReporterDsn;
}

QString CrashReporter::pendingReportPath()
{
    return QDir(applicationCacheDirectory()).filePath(QStringLiteral("crash-report.txt"));
}

void CrashReporter::sendPendingReport(const Sender& send)
{
    if (!enabled)
        return;
    const auto dsn = Dsn::parse(currentOptions.dsn);
    QFile file(pendingReportPath());
    if (!dsn || !file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // At most 256 KiB is read. The event's message is the first line, such as "signal 11", and the
    // whole text goes under extra.backtrace.
    const QString report = QString::fromUtf8(file.read(256 * 1024));
    file.close();

    QJsonObject event{
        {QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128)},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), QStringLiteral("fatal")},
        {QStringLiteral("release"), QStringLiteral("%1@%2+%3").arg(appBundleIdentifier(), appVersion(), appBuild())},
        {QStringLiteral("message"), report.section(QLatin1Char('\n'), 0, 0)},
        {QStringLiteral("extra"), QJsonObject{{QStringLiteral("backtrace"), report}}},
    };
    const QByteArray auth = QStringLiteral("Sentry sentry_version=7, sentry_client=%1/%2, sentry_key=%3")
                                .arg(appExecutableName(), appVersion(), dsn->publicKey)
                                .toUtf8();
    const QString path = pendingReportPath();
    // The file is removed only on success, so a failed send retries at the next start. The path is
    // captured by value because the callback may run after this call returns.
    send(QJsonDocument(event).toJson(QJsonDocument::Compact), dsn->storeUrl(), auth, [path](bool ok) {
        if (ok)
            QFile::remove(path);
    });
}

CrashReporter::Sender CrashReporter::networkSender()
{
    return [](const QByteArray& body, const QUrl& url, const QByteArray& authHeader, std::function<void(bool)> done) {
        QNetworkRequest request = network::request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("X-Sentry-Auth", authHeader);
        QNetworkReply* reply = network::sharedManager()->post(request, body);
        // The reply is the connection's context, so the lambda cannot outlive it. deleteLater
        // frees the reply once the result has been reported.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
            done(reply->error() == QNetworkReply::NoError);
            reply->deleteLater();
        });
    };
}

void CrashReporter::resetForTesting()
{
    // Handlers were installed only when reporting was enabled, so only then are they reset to the
    // default.
    if (enabled) {
        for (int signalNumber : fatalSignals)
            std::signal(signalNumber, SIG_DFL);
    }
    started = false;
    enabled = false;
    currentOptions = {};
}
