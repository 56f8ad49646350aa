#pragma once

#include "data/RemoteData.h"
#include "data/AIModel.h"

#include <QList>
#include <QObject>

// The models the user may choose, grouped by provider. Loaded before any window opens,
// because the settings resolve the user's default model from it; from then on it always
// holds at least one model.
class AIModels : public QObject, public RemoteData<AIModel> {
    Q_OBJECT
public:
    static AIModels& shared();
    // Drops the shared list; the next shared() loads it again (tests).
    static void resetSharedForTesting();

    // Sets both lists empty, then reloads. Stops the program when no model can be loaded.
    explicit AIModels(QObject* parent = nullptr);

    QString fileName() const override { return QStringLiteral("ai_models"); }
    RemoteTarget target() const override { return RemoteTarget::aiModels; }
    // An empty cached list is no use: the fallback in the bundle is read instead.
    bool isValid(const QList<AIModel>& list) const override { return !list.isEmpty(); }
    void reload() override;

    const QList<AIProvider>& providerModels() const { return m_providerModels; }
    const QList<AIModel>& models() const { return m_models; }

    // The first OpenAI "basic" model, else the first "basic" model, else the first model.
    AIModel defaultModel() const { return defaultModel(m_models); }

    // Groups by provider in order of first appearance; within a group "basic" models come
    // first, each tier by name (code-point order), stably.
    static QList<AIProvider> group(const QList<AIModel>& models);
    // The default-model rule over a list in display order. An empty list gives an empty
    // model: it cannot happen in a running program, which stops when no model loads.
    static AIModel defaultModel(const QList<AIModel>& models);

Q_SIGNALS:
    void providerModelsChanged();
    void modelsChanged();

private:
    QList<AIProvider> m_providerModels;
    QList<AIModel> m_models;
};
