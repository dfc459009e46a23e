/*
 * Feeds a fake application model with one waiting decision and one busy session, then checks the
 * tray entries built from the panel model, both their texts and what their actions do.
 */
#include "FakeAppModel.h"
#include "Home/MenuBarPanelModel.h"
#include "Shell/TrayIcon.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

// Only an entry with neither text nor action becomes "--". An empty text that still has an action
// stays empty, so it cannot pass for a separator in the comparison.
QStringList texts(const QList<TrayIcon::MenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out.append(e.text.isEmpty() && !e.action ? QStringLiteral("--") : e.text);
    return out;
}

} // namespace

TEST(TrayMenu, OffersThePanelsRowsForTraysThatOnlyShowMenus)
{
    test::FakeAppModel model;
    model.signInReady();
    model.putThisDeviceId(QStringLiteral("mac1"));
    PendingDecision decision;
    decision.deviceId = QStringLiteral("mac1");
    decision.sessionId = QStringLiteral("s1");
    decision.decision.id = QStringLiteral("d1");
    decision.decision.title = QStringLiteral("Run the tests & deploy?");
    MacSession busy(QStringLiteral("s1"), QStringLiteral("mac1"), AssistantProvider::claude, QStringLiteral("Fix the build"),
                    QStringLiteral("/home/ada/app"), MacSessionState::busy, true, std::nullopt, std::nullopt, false, false,
                    false);
    MacSnapshot snapshot;
    snapshot.devices = {MacDevice{QStringLiteral("mac1"), QStringLiteral("mac1"), true}};
    snapshot.sessions = {busy};
    snapshot.decisions = {decision};
    model.applySnapshot(snapshot);

    MenuBarPanelModel panel;
    int quits = 0;
    const auto entries = TrayIcon::menuEntries(panel, [&] { ++quits; });
    EXPECT_EQ(texts(entries), (QStringList{"Open Marl", "--", "Waiting for you", "Run the tests & deploy?", "--",
                                           "Working now", "Fix the build", "--", "Quit Marl"}));
    // Headings and separators count in the indexes: the decision is entry 3, the session 6 and
    // Quit Marl 8.
    entries.last().action();
    EXPECT_EQ(quits, 1);
    // Starts away from the sessions page, so the check below proves that the action moved it.
    model.setPage(AppPage::home);
    entries[3].action(); // reviewing a decision shows it on the sessions page
    EXPECT_EQ(model.page(), AppPage::sessions);

    // Without decisions or sessions their headings and separators go too.
    model.applySnapshot(MacSnapshot{});
    EXPECT_EQ(texts(TrayIcon::menuEntries(panel, [] {})), (QStringList{"Open Marl", "--", "Quit Marl"}));
}
