// quorbel-fake-backend: serves the fake backend until SIGINT or SIGTERM.

#include "FakeBackend.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cerr << "usage: quorbel-fake-backend [--backend-port N] [--auth-port N] [--host 127.0.0.1]\n"
                 "                            [--tls-dir DIR] [--fixtures-dir DIR] [--anon-key KEY]\n"
                 "                            [--state-file FILE] [--google-client-secret SECRET]\n"
                 "  --backend-port  HTTPS port of the backend API, gateway and appcast (default 3000)\n"
                 "  --auth-port     HTTP port of the auth service and Google stand-in (default 54321)\n"
                 "  Port 0 picks a free port; the ports in use are printed on start.\n"
                 "  --state-file    keeps users, sessions and tokens here (mode 0600) across restarts\n"
                 "  --google-client-secret  the client_secret the Google stand-in's token endpoint insists on\n";
}

// Accepts only plain decimal text from 0 to 65535 with nothing after the digits, so "80x", "" and
// "65536" are refused; on refusal `port` is left unchanged, and 0 passes through to mean a free
// port.
bool parsePort(const std::string &text, int &port)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    fakebackend::Options options;
    // Unlike Options, whose ports default to 0 (a free port), the executable starts on fixed ports
    // unless told otherwise.
    options.backendPort = 3000;
    options.authPort = 54321;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Every option except --help takes a value, so a trailing flag with nothing after it ends
        // the program with status 2.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        // When the port text is refused, none of the later branches match this flag either, so
        // control falls to the usage message and exit status 2.
        if (arg == "--backend-port" && parsePort(value, options.backendPort))
            continue;
        if (arg == "--auth-port" && parsePort(value, options.authPort))
            continue;
        if (arg == "--host") {
            if (value != "127.0.0.1") {
                std::cerr << "quorbel-fake-backend: only --host 127.0.0.1 is allowed\n";
                return 2;
            }
            continue;
        }
        if (arg == "--tls-dir") {
            options.tlsDir = value;
            continue;
        }
        if (arg == "--fixtures-dir") {
            options.fixturesDir = value;
            continue;
        }
        if (arg == "--anon-key") {
            options.anonKey = value;
            continue;
        }
        if (arg == "--state-file") {
            options.stateFile = value;
            continue;
        }
        if (arg == "--google-client-secret") {
            options.googleClientSecret = value;
            continue;
        }
        usage();
        return 2;
    }

    // Block the stop signals before any server thread starts, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads started later inherit this mask, so the signals stay pending until sigwait below
    // takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    fakebackend::FakeBackend server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "quorbel-fake-backend: " << error << "\n";
        return 1;
    }
    // One "name value" line each; callers read these lines by their first word to learn the real
    // ports chosen for port 0.
    std::cout << "backend " << server.backendUrl() << "\n"
              << "auth " << server.authUrl() << "\n"
              << "ca " << fakebackend::FakeBackend::defaultCaPath() << "\n"
              << std::flush;

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; which one does not matter, both lead to stop() and
    // exit status 0.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
