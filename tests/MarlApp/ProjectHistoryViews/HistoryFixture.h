/*
 * Gives history tests a signed-in fake model linked as device "mac1", with helpers that build an
 * imported conversation and a live session sharing its id. Connector replies can be held by a
 * test; the fixture releases them and runs the event loop before the model goes away.
 */
#pragma once

#include "FakeAppModel.h"
#include "History/ImportedSession.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

// A signed-in model whose connector answers the history script's actions as the test says.
namespace history_test {

using namespace marl;

inline ImportedSession conversation(const char *id, const QString &project, const QString &title,
                                    AssistantProvider provider = AssistantProvider::claude, double modified = 1717000000000)
{
    ImportedSession s;
    s.provider = provider;
    // The result is dereferenced unchecked, so the id passed in must be one that parses.
    s.sessionID = *ImportedSession::parseSessionID(QString::fromLatin1(id));
    s.project = project;
    s.title = title;
    s.modified = modified;
    return s;
}

// The default device matches the id the fixture gives this computer.
inline MacSession liveOf(const ImportedSession &s, MacSessionState state = MacSessionState::ready,
                         const QString &device = QStringLiteral("mac1"))
{
    return MacSession(ImportedSession::sessionIDText(s.sessionID), device, s.provider, s.title, s.project, state, true,
                      std::nullopt, std::nullopt, false, false, false);
}

class HistoryFixture : public ::testing::Test
{
protected:
    HistoryFixture()
    {
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        settle(); // the new account's (empty) history list arrives
        model.putThisDeviceId(QStringLiteral("mac1"));
        model.putLink(LinkState::Kind::connected);
        home = QDir::homePath();
    }
    ~HistoryFixture() override
    {
        // Held replies must finish while the model still exists.
        connector().scan.release();
        connector().read.release();
        connector().catalog.release();
        model.releaseResume();
        settle();
    }
    test::FakeHistoryConnector &connector() { return model.fakeConnector; }
    static void settle()
    {
        // Handling one event can post another, so a single pass might leave work behind.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QString home;
    test::FakeAppModel model;
};

} // namespace history_test
