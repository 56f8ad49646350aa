#pragma once

#include "auth/GoogleSignIn.h"

#include <QString>
#include <QUrl>

// Where the hosted auth service and Google's sign-in live for this build.
namespace authconfig {

// Test builds: "http://127.0.0.1:54321" (QUORBEL_AUTH_PORT may name another port, so tests
// can run side by side). Production builds: the URL fixed at build time.
QUrl projectURL();
// The public key of the auth project ("supabase_ANON_KEY", "_test" appended in test builds).
QString anonKey();
// Google's endpoints; in test builds the fake's stand-in under "/google/" of `projectUrl`.
GoogleSignIn::Config googleConfig(const QUrl& projectUrl);
// Keyring entry of the stored session; test builds use one of their own.
QString keyringService();
QString keyringKey();

} // namespace authconfig
