#pragma once

#include "context/ContextDataAnalysisResult.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// The kind of a context item.
enum class ContextType { none, selectedText, clipboard, window, webpage };

namespace ContextTypeInfo {
// "None", "Selected Text", "Clipboard", "Window" or "Webpage".
QString rawValue(ContextType type);
std::optional<ContextType> fromRawValue(const QString& raw);
} // namespace ContextTypeInfo

// One piece of context offered to commands. Shared by reference between the context manager
// and the views; identified and compared by `id` alone. Only `isAnalyzing` and
// `analysisResult` change after creation, each with its signal.
class ContextItem : public QObject {
    Q_OBJECT
public:
    ContextItem(ContextType type, std::optional<QString> image, QImage nsImage, std::optional<QString> title,
                QString content, std::optional<QString> appName, bool isAnalyzing = false,
                std::optional<ContextDataAnalysisResult> analysisResult = std::nullopt);
    ~ContextItem() override;

    // The placeholder that stands for no context; never analysed.
    static const std::shared_ptr<ContextItem>& none();

    const QUuid& id() const { return m_id; }
    ContextType type() const { return m_type; }
    // A symbol name for the item's icon.
    const std::optional<QString>& image() const { return m_image; }
    // An application icon (window items); null otherwise.
    const QImage& nsImage() const { return m_nsImage; }
    const std::optional<QString>& title() const { return m_title; }
    const QString& content() const { return m_content; }
    const std::optional<QString>& appName() const { return m_appName; }

    bool isAnalyzing() const { return m_isAnalyzing; }
    void setIsAnalyzing(bool analyzing);
    const std::optional<ContextDataAnalysisResult>& analysisResult() const { return m_analysisResult; }
    void setAnalysisResult(const std::optional<ContextDataAnalysisResult>& result);

    bool operator==(const ContextItem& other) const { return m_id == other.m_id; }

Q_SIGNALS:
    void isAnalyzingChanged(bool analyzing);
    void analysisResultChanged();

private:
    QUuid m_id;
    ContextType m_type;
    std::optional<QString> m_image;
    QImage m_nsImage;
    std::optional<QString> m_title;
    QString m_content;
    std::optional<QString> m_appName;
    bool m_isAnalyzing = false;
    std::optional<ContextDataAnalysisResult> m_analysisResult;
};

using ContextItemPtr = std::shared_ptr<ContextItem>;
