#pragma once

#include "data/RemoteData.h"
#include "data/AIModels.h"
#include "settings/SettingsData.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <ostream>

// Failures show the record as it would be written, plus the resolved model.
inline void PrintTo(const SettingsData& data, std::ostream* os)
{
    *os << QJsonDocument(data.toJson()).toJson(QJsonDocument::Compact).toStdString()
        << " model=" << data.general.userDefaultModel().id().toStdString();
}

// Fresh user defaults and the model list of the bundle for every test.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        UserDefaults::resetStandardForTesting(scratch.filePath(QStringLiteral("defaults.conf")));
        QFile::remove(RemoteDataBase::dataDirectory() + QStringLiteral("/ai_models.json"));
        AIModels::resetSharedForTesting();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    static const AIModel& modelNamed(const QString& model)
    {
        for (const AIModel& candidate : AIModels::shared().models()) {
            if (candidate.model == model)
                return candidate;
        }
        static const AIModel none;
        ADD_FAILURE() << "no model " << model.toStdString() << " in the bundled list";
        return none;
    }

    QTemporaryDir scratch;
};
