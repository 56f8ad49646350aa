#include "context/ContextItem.h"

namespace ContextTypeInfo {

QString rawValue(ContextType type)
{
    switch (type) {
    case ContextType::none: return QStringLiteral("None");
    case ContextType::selectedText: return QStringLiteral("Selected Text");
    case ContextType::clipboard: return QStringLiteral("Clipboard");
    case ContextType::window: return QStringLiteral("Window");
    case ContextType::webpage: return QStringLiteral("Webpage");
    }
    return QStringLiteral("None");
}

std::optional<ContextType> fromRawValue(const QString& raw)
{
    for (ContextType type : {ContextType::none, ContextType::selectedText, ContextType::clipboard, ContextType::window,
                             ContextType::webpage}) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

} // namespace ContextTypeInfo

ContextItem::ContextItem(ContextType type, std::optional<QString> image, QImage nsImage, std::optional<QString> title,
                         QString content, std::optional<QString> appName, bool isAnalyzing,
                         std::optional<ContextDataAnalysisResult> analysisResult)
    : m_id(QUuid::createUuid()),
      m_type(type),
      m_image(std::move(image)),
      m_nsImage(std::move(nsImage)),
      m_title(std::move(title)),
      m_content(std::move(content)),
      m_appName(std::move(appName)),
      m_isAnalyzing(isAnalyzing),
      m_analysisResult(std::move(analysisResult))
{
}

ContextItem::~ContextItem() = default;

const std::shared_ptr<ContextItem>& ContextItem::none()
{
    // Kept for the whole process (never destroyed after the application object is gone).
    static const auto* placeholder = new std::shared_ptr<ContextItem>(std::make_shared<ContextItem>(
        ContextType::none, QStringLiteral("laptopcomputer.slash"), QImage(), std::nullopt, QString(), std::nullopt,
        false, ContextDataAnalysisResult{ContextDataType::none, false}));
    return *placeholder;
}

void ContextItem::setIsAnalyzing(bool analyzing)
{
    m_isAnalyzing = analyzing;
    Q_EMIT isAnalyzingChanged(analyzing);
}

void ContextItem::setAnalysisResult(const std::optional<ContextDataAnalysisResult>& result)
{
    m_analysisResult = result;
    Q_EMIT analysisResultChanged();
}
