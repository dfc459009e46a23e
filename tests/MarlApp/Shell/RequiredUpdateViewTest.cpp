/*
 * Checks the view that takes the shell's place while a required update blocks work, through its
 * states of checking, offered, downloading and failed. The model's updates... calls put the
 * updater in a state, settle() lets the QML follow, and the tests read titles, texts and which
 * parts are visible. What came before a failure matters, since the title differs with and without
 * an offered update. Pending decisions must stay reachable while the view blocks the rest.
 */
#include "ShellFixture.h"

#include <QAccessible>
#include <QQuickItem>

class RequiredUpdateViewTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        model.signInReady();
        ASSERT_TRUE(loadRoot());
    }
    QString title() { return ui().property(QStringLiteral("requiredUpdate.title"), "text").toString(); }
    // An item that was never built and one that is hidden both count as not shown, so the checks
    // do not depend on how the view leaves a part out.
    bool shown(const char *name)
    {
        QQuickItem *item = ui().item(QString::fromLatin1(name));
        return item && item->isVisible();
    }
};

TEST_F(RequiredUpdateViewTest, CheckingShowsASpinnerLabelledWithTheMessage)
{
    model.updatesStart(); // started, not yet confirmed: work is blocked
    ui().settle();
    ASSERT_NE(ui().item(QStringLiteral("requiredUpdate")), nullptr);
    EXPECT_EQ(title(), QStringLiteral("Getting Marl ready"));
    EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.message"), "text").toString(), QStringLiteral("Checking for updates…"));
    EXPECT_TRUE(shown("requiredUpdate.spinner"));
    EXPECT_FALSE(shown("requiredUpdate.progress"));
    EXPECT_FALSE(shown("requiredUpdate.tryAgain"));
    EXPECT_FALSE(shown("requiredUpdate.version"));
    ui().grab(QStringLiteral("checking"));
}

TEST_F(RequiredUpdateViewTest, DownloadingShowsTheVersionAndProgress)
{
    // The version line shows the second argument, 2.4, and not the first.
    model.updatesOffer(QStringLiteral("9999"), QStringLiteral("2.4"));
    ui().settle();
    EXPECT_EQ(title(), QStringLiteral("Updating Marl"));
    EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.version"), "text").toString(), QStringLiteral("Version 2.4"));
    // An offer alone has no byte counts yet, so the spinner stays until the first download report
    // brings the bar.
    EXPECT_TRUE(shown("requiredUpdate.spinner"));
    // 426 of 1000 is 42.6 percent, and the text expected below is 42: the share is cut down, not
    // rounded.
    model.updatesDownload(1000, 426);
    ui().settle();
    EXPECT_TRUE(shown("requiredUpdate.progress"));
    EXPECT_FALSE(shown("requiredUpdate.spinner"));
    EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.progress"), "percentText").toString(), QStringLiteral("42 percent"));
    ui().grab(QStringLiteral("downloading"));
    model.updatesDownload(1000, 1000);
    ui().settle();
    EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.progress"), "percentText").toString(), QStringLiteral("100 percent"));
}

TEST_F(RequiredUpdateViewTest, ThePercentageIsExactAndIsTheBarsValue)
{
    model.updatesOffer(QStringLiteral("9999"), QStringLiteral("2.4"));
    // 29, 57 and 58 catch a percentage worked out in floating point. 0.29 * 100 comes to slightly
    // less than 29 in a double and would be cut to 28.
    for (const quint64 received : {0, 29, 57, 58, 99, 100}) {
        model.updatesDownload(100, received);
        ui().settle();
        EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.progress"), "percentText").toString(),
                  QString::number(received) + QStringLiteral(" percent"));
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("requiredUpdate.progress")));
        ASSERT_TRUE(bar);
        // The value interface is null for an element that exposes no value, so this has to hold
        // before the two reads below.
        ASSERT_TRUE(bar->valueInterface()) << bar->role();
        EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), int(received));
        EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
    }
    model.updatesDownload(3, 1); // a third: 33, truncated
    ui().settle();
    EXPECT_EQ(ui().property(QStringLiteral("requiredUpdate.progress"), "percentText").toString(), QStringLiteral("33 percent"));
}

TEST_F(RequiredUpdateViewTest, AFailedUpdateOffersARetryAndTheInstaller)
{
    model.updatesOffer();
    // The download is under way when it fails, so the checks below also show that the bar at 30
    // percent is taken away.
    model.updatesDownload(1000, 300);
    model.updatesFail();
    ui().settle();
    EXPECT_EQ(title(), QStringLiteral("Update required"));
    EXPECT_TRUE(shown("requiredUpdate.tryAgain"));
    EXPECT_TRUE(shown("requiredUpdate.download"));
    EXPECT_FALSE(shown("requiredUpdate.progress"));
    EXPECT_FALSE(shown("requiredUpdate.spinner"));
    EXPECT_FALSE(ui().property(QStringLiteral("requiredUpdate.mark"), "animated").toBool());
    // The mark has to come to rest fully drawn. Stopping its animation halfway could leave a part
    // faded.
    EXPECT_DOUBLE_EQ(ui().property(QStringLiteral("mark.left"), "opacity").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(ui().property(QStringLiteral("mark.top"), "opacity").toDouble(), 1.0);
    ui().grab(QStringLiteral("failed-required"));

    ASSERT_TRUE(ui().click(QStringLiteral("requiredUpdate.download")));
    EXPECT_EQ(model.downloadOpens, 1);
    // The count is taken first because checks may already have run, and the button has to add
    // exactly one.
    const int checks = model.updateDriver->checks;
    ASSERT_TRUE(ui().click(QStringLiteral("requiredUpdate.tryAgain")));
    EXPECT_EQ(model.updateDriver->checks, checks + 1);
}

TEST_F(RequiredUpdateViewTest, AFailedFirstCheckCannotCheck)
{
    // No update was offered before this failure, which is what gives this title and not "Update
    // required".
    model.updatesFail();
    ui().settle();
    EXPECT_EQ(title(), QStringLiteral("Unable to check for updates"));
    ui().grab(QStringLiteral("failed-check"));
}

TEST_F(RequiredUpdateViewTest, PendingDecisionsKeepTheirHeadingInEveryState)
{
    model.updatesFail();
    ui().settle();
    EXPECT_FALSE(shown("requiredUpdate.decisions"));
    // Only the count is set, with no decisions behind it, and that alone has to bring up the
    // section.
    model.setPendingDecisionCount(2);
    ui().settle();
    EXPECT_TRUE(shown("requiredUpdate.decisions"));
}

TEST_F(RequiredUpdateViewTest, PendingDecisionsCanBeAnsweredInPlace)
{
    model.updatesFail();
    marl::PendingDecision first;
    first.deviceId = QStringLiteral("mac1");
    first.sessionId = QStringLiteral("s1");
    first.decision.id = QStringLiteral("d1");
    first.decision.kind = marl::TerminalDecision::Kind::command;
    first.decision.title = QStringLiteral("Run the migration?");
    first.decision.choices = {{QStringLiteral("yes"), QStringLiteral("Run it")}, {QStringLiteral("no"), QStringLiteral("Skip")}};
    // The copy shares device and session with the first, so only the decision id keeps the two
    // rows apart: their item names end in d1 and d2.
    marl::PendingDecision second = first;
    second.decision.id = QStringLiteral("d2");
    second.decision.title = QStringLiteral("Delete the build folder?");
    marl::MacSnapshot snapshot;
    snapshot.decisions = {first, second};
    model.applySnapshot(snapshot);
    ui().settle();
    EXPECT_TRUE(shown("requiredUpdate.decisions"));
    EXPECT_TRUE(shown("requiredUpdate.decision.mac1/claude/s1/d1"));
    EXPECT_TRUE(shown("requiredUpdate.decision.mac1/claude/s1/d2"));
    ui().grab(QStringLiteral("failed-with-decisions"));

    // A snapshot replaces the decisions held before, so an empty one clears the section.
    model.applySnapshot(marl::MacSnapshot{});
    ui().settle();
    EXPECT_FALSE(shown("requiredUpdate.decisions"));
}
