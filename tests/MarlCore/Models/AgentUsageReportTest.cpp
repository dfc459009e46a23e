#include "Models/AgentUsageReport.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

struct DecodeCase {
    const char *name;
    const char *json;
    bool decodes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class AgentUsageDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(AgentUsageDecoding, AcceptsOnlyTheStrictForm)
{
    EXPECT_EQ(AgentUsageReport::decoded(GetParam().json).has_value(), GetParam().decodes) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentUsageDecoding,
    ::testing::Values(
        DecodeCase{"available_empty", R"({"state":"available","windows":[]})", true},
        DecodeCase{"offline", R"({"state":"offline","windows":[]})", true},
        DecodeCase{"unavailable", R"({"state":"unavailable","windows":[]})", true},
        DecodeCase{"extra_keys", R"({"state":"available","x":1,"windows":[{"kind":"a","usedPercent":1,"y":[]}]})", true},
        DecodeCase{"nulls", R"({"state":"available","windows":[{"kind":"a","usedPercent":1,"windowDurationMins":null,"resetsAt":null}]})", true},
        DecodeCase{"whole_float_duration", R"({"state":"available","windows":[{"kind":"a","usedPercent":1,"windowDurationMins":300.0}]})", true},
        DecodeCase{"state_case", R"({"state":"Available","windows":[]})", false},
        DecodeCase{"state_unknown", R"({"state":"busy","windows":[]})", false},
        DecodeCase{"state_number", R"({"state":1,"windows":[]})", false},
        DecodeCase{"no_state", R"({"windows":[]})", false},
        DecodeCase{"no_windows", R"({"state":"available"})", false},
        DecodeCase{"windows_object", R"({"state":"available","windows":{}})", false},
        DecodeCase{"fractional_duration", R"({"state":"available","windows":[{"kind":"a","usedPercent":1,"windowDurationMins":1.5}]})", false},
        DecodeCase{"string_duration", R"({"state":"available","windows":[{"kind":"a","usedPercent":1,"windowDurationMins":"300"}]})", false},
        DecodeCase{"string_percent", R"({"state":"available","windows":[{"kind":"a","usedPercent":"1"}]})", false},
        DecodeCase{"no_kind", R"({"state":"available","windows":[{"usedPercent":1}]})", false},
        DecodeCase{"bool_reset", R"({"state":"available","windows":[{"kind":"a","usedPercent":1,"resetsAt":true}]})", false},
        DecodeCase{"one_bad_window", R"({"state":"available","windows":[{"kind":"a","usedPercent":1},7]})", false},
        DecodeCase{"camel_keys_only", R"({"state":"available","windows":[{"kind":"a","used_percent":1}]})", false},
        DecodeCase{"array_root", R"([{"state":"available","windows":[]}])", false},
        DecodeCase{"garbage", "usage: unknown\n", false},
        DecodeCase{"empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AgentUsageReport, KeepsWindowsInOrderWithTheirFields)
{
    const auto report = AgentUsageReport::decoded(
        R"({"state":"available","windows":[{"kind":"weekly","usedPercent":40},)"
        R"({"kind":"primary","usedPercent":12.5,"windowDurationMins":300,"resetsAt":1767225600.5},)"
        R"({"kind":"weekly","usedPercent":3}]})");
    ASSERT_TRUE(report);
    ASSERT_EQ(report->windows.size(), 3);
    EXPECT_EQ(report->windows[0].kind, "weekly");
    EXPECT_FALSE(report->windows[0].windowDurationMins);
    EXPECT_EQ(report->windows[1].usedPercent, 12.5);
    EXPECT_EQ(report->windows[1].windowDurationMins, 300);
    EXPECT_EQ(report->windows[1].resetsAt, 1767225600.5);
    EXPECT_EQ(report->windows[2].usedPercent, 3);
}

TEST(AgentUsageReport, WindowTitles)
{
    struct Case {
        QString kind;
        std::optional<qint64> minutes;
        QString title;
    };
    const Case cases[] = {
        {"session", 300, "5-hour limit"},
        {"primary", 10080, "Weekly limit"},
        {"x", 90, "1 hour, 30 minutes limit"},
        {"x", 2880, "2 days limit"},
        {"x", 1, "1 minute limit"},
        {"x", 1500, "1 day, 1 hour limit"},
        {"primary", std::nullopt, "Primary limit"},
        {"Primary", std::nullopt, "Secondary limit"},
        {"weekly", std::nullopt, "Secondary limit"},
    };
    for (const auto &c : cases) {
        AgentUsageReport::Window w{c.kind, 1, c.minutes, std::nullopt};
        EXPECT_EQ(w.title(english), c.title) << c.kind.toStdString() << ' ' << c.minutes.value_or(-1);
    }
}

TEST(AgentUsageReport, PercentAndBarFigures)
{
    struct Case {
        double percent;
        QString text;
        double bar;
    };
    const Case cases[] = {
        {0, "0% used", 0},       {42.5, "42.5% used", 42.5}, {79.99, "79.99% used", 79.99},
        {80, "80% used", 80},    {89.9, "89.9% used", 89.9}, {100, "Limit reached", 100},
        {150, "Limit reached", 100}, {-3, "-3% used", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(agentUsage::percentText(c.percent, english), c.text) << c.percent;
        EXPECT_EQ(agentUsage::barValue(c.percent), c.bar) << c.percent;
    }
    EXPECT_EQ(agentUsage::percentText(42.5, QLocale(QLocale::German, QLocale::Germany)), "42,5% used");
}

TEST(AgentUsageReport, ResetLineUsesMediumDateAndShortTime)
{
    // 2026-01-01 00:00 UTC; a date in the past reads the same way.
    EXPECT_EQ(agentUsage::resetText(1767225600, english, QTimeZone::utc()),
              QString::fromUtf8("Resets Jan 1, 2026, 12:00\u202fAM"));
    EXPECT_EQ(agentUsage::resetText(0, english, QTimeZone::utc()), QString::fromUtf8("Resets Jan 1, 1970, 12:00\u202fAM"));
    EXPECT_EQ(agentUsage::resetText(1767225600, english, QTimeZone("Europe/Berlin")),
              QString::fromUtf8("Resets Jan 1, 2026, 1:00\u202fAM"));
}

} // namespace
