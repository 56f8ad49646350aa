#pragma once

#include "data/RemoteData.h"
#include "data/PromptTemplate.h"

#include <QList>
#include <QObject>

// The backend's prompt templates, in the backend's order, kept in memory and in
// "prompt_templates.json". An empty list is a valid list here.
class PromptTemplates : public QObject, public RemoteData<PromptTemplate> {
    Q_OBJECT
public:
    static PromptTemplates& shared();
    // Drops the shared list; the next shared() loads it again (tests).
    static void resetSharedForTesting();

    // Loads at once: the cache file, else the bundle's fallback, else an empty list.
    explicit PromptTemplates(QObject* parent = nullptr);

    QString fileName() const override { return QStringLiteral("prompt_templates"); }
    RemoteTarget target() const override { return RemoteTarget::promptTemplates; }
    // Reads the list again from the cache file (or the fallback) and publishes it.
    void reload() override;

    const QList<PromptTemplate>& templates() const { return m_templates; }

Q_SIGNALS:
    void templatesChanged();

private:
    QList<PromptTemplate> m_templates;
};
