/*
 * Implements the part of the cached remote lists that does not depend on the element type. It
 * provides error values with printable descriptions, the cache path in the data folder, lookup of
 * fallbacks in the bundle, file reading, atomic writing, the mapping from targets to backend
 * services and the class name used in logs. The read helpers throw JsonDecodingError and the write
 * helper throws JsonEncodingError; RemoteData catches and logs both. The bundle root lives in a
 * function-local static, so tests can redirect it before any load.
 */
#include "data/RemoteData.h"

#include "core/Constants.h"

#include <QObject>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Initialised on first use; setBundleDirectoryForTesting assigns through the returned reference,
// and every later lookup sees the new root.
QString& bundleDirectory()
{
    static QString directory = QStringLiteral(":/");
    return directory;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The names match the enum cases, so a description reads like a case with its argument; "unknown"
// covers values outside the enum.
const char* decodingCaseName(JsonDecodingError::Case kind)
{
    switch (kind) {
    case JsonDecodingError::Case::fileNotFound: return "fileNotFound";
    case JsonDecodingError::Case::dataLoadFailure: return "dataLoadFailure";
    case JsonDecodingError::Case::decodingFailure: return "decodingFailure";
    }
    return "unknown";
}

const char* encodingCaseName(JsonEncodingError::Case kind)
{
    switch (kind) {
    case JsonEncodingError::Case::encodingFailure: return "encodingFailure";
    case JsonEncodingError::Case::writingFailure: return "writingFailure";
    }
    return "unknown";
}

} // namespace

JsonDecodingError::JsonDecodingError(Case kind, QString payload)
    : m_case(kind)
    , m_payload(std::move(payload))
{
    // what() must return a pointer that outlives the call, so the UTF-8 text is built once and
    // kept in the object.
    m_what = description().toUtf8();
}

JsonDecodingError JsonDecodingError::fileNotFound(const QString& name)
{
    return {Case::fileNotFound, QStringLiteral("Failed to locate ") + name + QStringLiteral(" in bundle.")};
}

JsonDecodingError JsonDecodingError::dataLoadFailure(const QString& url)
{
    return {Case::dataLoadFailure, QStringLiteral("Failed to load ") + url + QLatin1Char('.')};
}

JsonDecodingError JsonDecodingError::decodingFailure(const QString& decodingError)
{
    return {Case::decodingFailure, decodingError};
}

QString JsonDecodingError::description() const
{
    // For example, fileNotFound("launcher_menus") gives fileNotFound("Failed to locate
    // launcher_menus in bundle.").
    return QString::fromLatin1(decodingCaseName(m_case)) + QLatin1Char('(') + quoted(m_payload) + QLatin1Char(')');
}

JsonEncodingError::JsonEncodingError(Case kind, QString payload)
    : m_case(kind)
    , m_payload(std::move(payload))
{
    m_what = description().toUtf8();
}

JsonEncodingError JsonEncodingError::encodingFailure(const QString& encodingError)
{
    return {Case::encodingFailure, encodingError};
}

JsonEncodingError JsonEncodingError::writingFailure(const QString& url, const QString& reason)
{
    return {Case::writingFailure,
            QStringLiteral("Failed to write data to ") + url + QStringLiteral(". Error: ") + reason};
}

QString JsonEncodingError::description() const
{
    return QString::fromLatin1(encodingCaseName(m_case)) + QLatin1Char('(') + quoted(m_payload) + QLatin1Char(')');
}

QString RemoteDataBase::dataDirectory()
{
    const QString directory = applicationSupportDirectory();
    QDir().mkpath(directory); // failure ignored: the same location is used anyway
    return directory;
}

QString RemoteDataBase::cacheFilePath() const
{
    // Calls dataDirectory() each time, so the folder is created again if it was removed while the
    // program runs.
    return QDir(dataDirectory()).filePath(fileName() + QStringLiteral(".json"));
}

bool RemoteDataBase::cacheFileExists() const
{
    const QString path = cacheFilePath();
    if (QFileInfo::exists(path))
        return true;
    // Logged at info level because a missing cache is expected before the first successful
    // refresh.
    QLOG_INFO(QStringLiteral("No cached ") + typeName() + QStringLiteral(" yet (") + urlText(path)
              + QStringLiteral("): the bundled list is used until a refresh succeeds"));
    return false;
}

void RemoteDataBase::setBundleDirectoryForTesting(const QString& directory)
{
    bundleDirectory() = directory.isEmpty() ? QStringLiteral(":/") : directory;
}

QString RemoteDataBase::bundleResourcePath(const QString& name, const QString& extension,
                                           const std::optional<QString>& subdirectory)
{
    QDir root(bundleDirectory());
    // An empty subdirectory is treated the same as none.
    if (subdirectory && !subdirectory->isEmpty())
        root.setPath(root.filePath(*subdirectory));
    const QString path = root.filePath(name + QLatin1Char('.') + extension);
    // Directories and missing paths both give an empty path, which readBundleResource turns into
    // fileNotFound.
    return QFileInfo(path).isFile() ? path : QString();
}

QString RemoteDataBase::urlText(const QString& path)
{
    // Qt resource paths start with ':', and QUrl::fromLocalFile would treat them as relative
    // files; ":/launcher_menus.json" is shown as "qrc:/launcher_menus.json" instead.
    if (path.startsWith(QLatin1Char(':')))
        return QStringLiteral("qrc") + path; // a compiled-in resource
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
}

QByteArray RemoteDataBase::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JsonDecodingError::dataLoadFailure(urlText(path));
    QByteArray bytes = file.readAll();
    // readAll can fail after a successful open; checking error() reports a partial read as a load
    // failure instead of passing truncated bytes to the decoder.
    if (file.error() != QFileDevice::NoError)
        throw JsonDecodingError::dataLoadFailure(urlText(path));
    return bytes;
}

QByteArray RemoteDataBase::readBundleResource(const QString& name, const QString& extension,
                                              const std::optional<QString>& subdirectory)
{
    const QString path = bundleResourcePath(name, extension, subdirectory);
    if (path.isEmpty())
        throw JsonDecodingError::fileNotFound(name);
    return readFile(path);
}

void RemoteDataBase::writeBytes(const QByteArray& bytes, const QString& path)
{
    // Json::writeAtomically returns the failure reason, and an empty reason means the write
    // succeeded.
    const QString reason = Json::writeAtomically(path, bytes);
    if (!reason.isEmpty())
        throw JsonEncodingError::writingFailure(urlText(path), reason);
}

// Only this object owns m_lifetime. Pending requests hold weak copies, which expire when the list
// is destroyed; the stored char value is never read.
RemoteDataBase::RemoteDataBase()
    : m_provider(QuorbelProvider::make())
    , m_lifetime(std::make_shared<char>(0))
{
}

QuorbelService RemoteDataBase::service(RemoteTarget target)
{
    switch (target) {
    case RemoteTarget::promptTemplates: return QuorbelService::promptTemplates();
    case RemoteTarget::aiModels: return QuorbelService::aiModels();
    case RemoteTarget::launcherMenus: return QuorbelService::launcherMenus();
    }
    // Reached only for values outside the enum's declared cases.
    return QuorbelService::aiModels();
}

QString RemoteDataBase::typeName() const
{
    // The lists are QObjects; their meta-object knows the class name without a hook per list.
    if (const auto* object = dynamic_cast<const QObject*>(this)) {
        QString name = QString::fromLatin1(object->metaObject()->className());
        const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
        return scope < 0 ? name : name.mid(scope + 2);
    }
    return QStringLiteral("RemoteData");
}
