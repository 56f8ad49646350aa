#pragma once

#include "api/APIResponse.h"
#include "api/QuorbelProvider.h"
#include "api/QuorbelService.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The backend list a cached remote list is refreshed from. The refresh maps each case to
// its endpoint of the backend client (RemoteDataBase::service).
enum class RemoteTarget { promptTemplates, aiModels, launcherMenus };

// The errors of reading a cached list or its fallback in the bundle. Only ever logged.
class JsonDecodingError : public std::exception {
public:
    enum class Case { fileNotFound, dataLoadFailure, decodingFailure };

    // "Failed to locate <name> in bundle."
    static JsonDecodingError fileNotFound(const QString& name);
    // "Failed to load <file URL>."
    static JsonDecodingError dataLoadFailure(const QString& url);
    // Carries the decoder's own description of what was wrong.
    static JsonDecodingError decodingFailure(const QString& decodingError);

    Case kind() const { return m_case; }
    const QString& payload() const { return m_payload; }
    // Case name and payload, e.g. dataLoadFailure("Failed to load file:///x/ai_models.json.").
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    JsonDecodingError(Case kind, QString payload);
    Case m_case;
    QString m_payload;
    QByteArray m_what;
};

// The errors of writing a cache file. Only ever logged.
class JsonEncodingError : public std::exception {
public:
    enum class Case { encodingFailure, writingFailure };

    static JsonEncodingError encodingFailure(const QString& encodingError);
    // "Failed to write data to <file URL>. Error: <reason>"
    static JsonEncodingError writingFailure(const QString& url, const QString& reason);

    Case kind() const { return m_case; }
    const QString& payload() const { return m_payload; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    JsonEncodingError(Case kind, QString payload);
    Case m_case;
    QString m_payload;
    QByteArray m_what;
};

// The parts of a cached remote list that do not depend on the element type: where the
// files are and how bytes are read and written.
class RemoteDataBase {
public:
    virtual ~RemoteDataBase() = default;

    // Base name of the cache file and of the fallback in the bundle, without extension.
    virtual QString fileName() const = 0;
    // The backend list that refreshes this one.
    virtual RemoteTarget target() const = 0;
    // Loads the list again through the local load and publishes it.
    virtual void reload() {}

    // The program's data folder (Application Support/<bundle id>), created with its parents
    // when missing. A failure to create it is ignored: reads then fall back to the bundle
    // and writes fail with a log line.
    static QString dataDirectory();
    // dataDirectory() / fileName() + ".json"
    QString cacheFilePath() const;

    // The bundle is the program's compiled-in resources (":/"). Tests point it at a folder
    // of their own to check what happens when the fallback is missing or broken; an empty
    // path restores the compiled-in resources.
    static void setBundleDirectoryForTesting(const QString& directory);

    // Where the list of the last local load came from.
    enum class Source { none, cacheFile, bundle };
    Source lastLoadSource() const { return m_lastLoadSource; }

    // The backend endpoint of a target.
    static QuorbelService service(RemoteTarget target);
    // The provider the remote update sends through; made with the list.
    const QuorbelProvider& provider() const { return *m_provider; }
    // The list's unqualified class name ("AIModels", "PromptTemplates", "LauncherMenus"),
    // as the refresh's log lines name it.
    QString typeName() const;

protected:
    RemoteDataBase();

    // Answers that arrive after their list is gone are dropped instead of touching it.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }
    void setLastLoadSource(Source source) { m_lastLoadSource = source; }
    // Whether the cache file exists; when it does not (a first launch, or no refresh has
    // succeeded yet), says so at info level: reading the bundle then is the normal course.
    bool cacheFileExists() const;

    // Location of a bundle resource, "" when it does not exist.
    static QString bundleResourcePath(const QString& name, const QString& extension,
                                      const std::optional<QString>& subdirectory);
    // The absolute URL text of a file, as the error texts show it.
    static QString urlText(const QString& path);
    // Throws JsonDecodingError::dataLoadFailure.
    static QByteArray readFile(const QString& path);
    // Throws JsonDecodingError::fileNotFound or dataLoadFailure.
    static QByteArray readBundleResource(const QString& name, const QString& extension,
                                         const std::optional<QString>& subdirectory);
    // Atomic: a reader never sees a half-written file. Throws JsonEncodingError::writingFailure.
    static void writeBytes(const QByteArray& bytes, const QString& path);

private:
    std::unique_ptr<QuorbelProvider> m_provider;
    std::shared_ptr<void> m_lifetime;
    Source m_lastLoadSource = Source::none;
};

// A list the backend supplies, usable at once and offline: read from the cache file in the
// data folder, else from the fallback of the same name shipped in the bundle.
//
// Element must provide `static Element fromJson(const QJsonObject&)` (throwing
// Json::DecodeError) and `QJsonObject toJson() const`. The files hold a JSON array of
// elements in exactly the shape of the backend's `data`.
template <typename Element>
class RemoteData : public RemoteDataBase {
public:
    using List = QList<Element>;

    // Whether a list read from the cache file may be used. The fallback is not checked.
    virtual bool isValid(const List& list) const
    {
        Q_UNUSED(list);
        return true;
    }

    // The cache file when it decodes to a valid list, else the bundle's fallback; none when
    // neither gives a list. A missing cache file is an info line, an unreadable or broken one
    // an error line.
    std::optional<List> loadLocal()
    {
        if (cacheFileExists()) {
            auto cached = loadFrom(cacheFilePath());
            if (cached && isValid(*cached)) {
                setLastLoadSource(Source::cacheFile);
                return cached;
            }
        }
        // A rejected cached list is dropped silently; the fallback takes over.
        auto bundled = loadFrom(fileName(), QStringLiteral("json"));
        setLastLoadSource(bundled ? Source::bundle : Source::none);
        return bundled;
    }

    // Reads and decodes one file; logs and gives none on any error.
    std::optional<List> loadFrom(const QString& filePath)
    {
        try {
            return decodeList(readFile(filePath));
        } catch (const JsonDecodingError& error) {
            QLOG_ERROR(QStringLiteral("Error loading item: ") + error.description());
            return std::nullopt;
        }
    }

    // Reads and decodes a resource of the bundle; logs and gives none on any error.
    std::optional<List> loadFrom(const QString& resourceFileName, const QString& extension)
    {
        try {
            return decodeBundleResource(resourceFileName, extension);
        } catch (const JsonDecodingError&) {
            QLOG_ERROR(QStringLiteral("Failed to decode item from bundle"));
            return std::nullopt;
        }
    }

    // Throws JsonDecodingError.
    static List decodeBundleResource(const QString& name, const QString& extension,
                                     const std::optional<QString>& subdirectory = std::nullopt)
    {
        return decodeList(readBundleResource(name, extension, subdirectory));
    }

    // Writes the cache file; logs and returns on error, never throws.
    void saveToFile(const List& list, const QString& filePath)
    {
        try {
            writeJSON(list, filePath);
        } catch (const JsonEncodingError& error) {
            QLOG_ERROR(QStringLiteral("Error saving item: ") + error.description());
        }
    }

    // Encodes pretty-printed and writes atomically. Throws JsonEncodingError.
    static void writeJSON(const List& list, const QString& filePath)
    {
        QByteArray bytes;
        try {
            bytes = encodeList(list);
        } catch (const std::exception& error) {
            throw JsonEncodingError::encodingFailure(QString::fromUtf8(error.what()));
        }
        writeBytes(bytes, filePath);
    }

    // Throws JsonDecodingError::decodingFailure when the bytes are not a valid list.
    static List decodeList(const QByteArray& bytes)
    {
        try {
            const QJsonArray array = Json::parseArray(bytes);
            List list;
            list.reserve(array.size());
            for (qsizetype i = 0; i < array.size(); ++i)
                list.append(Element::fromJson(Json::asObject(array.at(i), QStringLiteral("Index %1").arg(i))));
            return list;
        } catch (const Json::DecodeError& error) {
            throw JsonDecodingError::decodingFailure(error.message());
        }
    }

    static QByteArray encodeList(const List& list)
    {
        QJsonArray array;
        for (const Element& element : list)
            array.append(element.toJson());
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    }

    // The outcome of a remote update: none on success, else the error.
    using UpdateCompletion = std::function<void(const std::optional<APIError>& error)>;

    // Fetches the list from the backend now. On success it is written over the cache file,
    // `reload()` reads it back and `completion` gets none; on failure it gets the error,
    // with an info line, and neither the file nor the published list changes.
    // `completion` runs once, on the main thread, unless the list is destroyed first.
    void updateFromRemote(UpdateCompletion completion = {})
    {
        std::weak_ptr<void> alive = lifetime();
        provider().request(service(target()), [this, alive, completion](const RequestResult& result) {
            if (alive.expired())
                return;
            handleAPIResponse<List>(result, [&](const APIResult<List>& decoded) {
                if (!decoded.isSuccess()) {
                    reportFailure(decoded.error(), completion);
                    return;
                }
                // A list this class would refuse to load (an empty model list) must not
                // replace a cache file that still holds a good one.
                if (!isValid(decoded.value())) {
                    reportFailure(APIError::decoding(typeName() + QStringLiteral(" rejected the fetched list")),
                                  completion);
                    return;
                }
                saveToFile(decoded.value(), cacheFilePath());
                reload();
                if (completion)
                    completion(std::nullopt);
            });
        });
    }

protected:
    RemoteData() = default;

private:
    // Reports under the name of the update whose answer failed.
    void reportFailure(const APIError& error, const UpdateCompletion& completion)
    {
        QLOG_AT_IN(::Log::Level::info, "updateFromRemote",
                   QStringLiteral("update ") + typeName() + QStringLiteral(" from remote error: ")
                       + error.localizedDescription());
        if (completion)
            completion(error);
    }
};
