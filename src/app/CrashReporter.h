#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Crash reporting: when a DSN is configured, a fatal signal leaves a report in the cache
// folder, and the next start sends it to the crash-reporting service. With an empty DSN
// (the default) nothing is installed and nothing is ever sent.
class CrashReporter {
public:
    struct Options {
        QString dsn;
        bool debug = false;
        double tracesSampleRate = 0.2;
    };

    // The parts of a DSN: https://<public key>@<host>/<project id>
    struct Dsn {
        QString publicKey;
        QString host;
        int port = -1;
        QString projectId;
        // Where reports are sent.
        QUrl storeUrl() const;
        static std::optional<Dsn> parse(const QString& text);
    };

    using Sender = std::function<void(const QByteArray& body, const QUrl& url, const QByteArray& authHeader,
                                      std::function<void(bool ok)> done)>;

    // Starts the reporter once; later calls are ignored. Returns whether it is enabled.
    // When enabled, a report left by a crashed run goes out through `sender`
    // (the network by default).
    static bool start(const Options& options, const Sender& sender = {});
    static bool isEnabled();
    static const Options& options();
    // The build's DSN setting (empty: reporting off).
    static const char* configuredDsn();

    // The file a crash leaves behind for the next start.
    static QString pendingReportPath();
    // Sends a pending report, if any, through `send` (body, target URL, auth header value);
    // the file is removed once `send` reports success.
    static void sendPendingReport(const Sender& send);
    // The default sender (HTTPS POST on the main thread).
    static Sender networkSender();

    static void resetForTesting();
};
