#include "Dictation/DictationMicrophones.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

DictationInput mic(const char *id, const char *name) { return {QString::fromLatin1(id), QString::fromLatin1(name)}; }

TEST(DictationMicrophones, TriesPreferredThenDefaultThenTheRestOnce)
{
    struct Case {
        const char *name;
        DictationMicrophones mics;
        std::optional<QString> preferred;
        QSet<QString> failing;
        QStringList tried;
        std::optional<QString> opened;
    };
    const DictationMicrophones three{{mic("a", "A"), mic("b", "B"), mic("c", "C")}, QStringLiteral("b")};
    const Case cases[] = {
        {"preferred first", three, QStringLiteral("c"), {}, {QStringLiteral("c")}, QStringLiteral("c")},
        {"default next", three, std::nullopt, {}, {QStringLiteral("b")}, QStringLiteral("b")},
        {"unlisted preferred is never opened", three, QStringLiteral("zz"), {}, {QStringLiteral("b")}, QStringLiteral("b")},
        {"failures fall through in list order", three, QStringLiteral("c"), {QStringLiteral("c"), QStringLiteral("b")},
         {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a")},
        {"same id twice is tried once", three, QStringLiteral("b"), {QStringLiteral("b")},
         {QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a")},
        {"nothing connected", DictationMicrophones{{}, QStringLiteral("b")}, std::nullopt, {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        QStringList tried;
        const std::function<std::optional<QString>(const DictationInput &)> open = [&](const DictationInput &input) {
            tried.append(input.id);
            return c.failing.contains(input.id) ? std::nullopt : std::optional<QString>(input.id);
        };
        EXPECT_EQ(c.mics.firstAvailable<QString>(c.preferred, open), c.opened) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

TEST(DictationMicrophones, PickerEntriesNameWhatATakeWillUse)
{
    using Entry = DictationMicrophones::Entry;
    struct Case {
        const char *name;
        DictationMicrophones mics;
        std::optional<DictationInput> saved;
        QList<Entry> expected;
    };
    const Case cases[] = {
        {"no devices", {}, std::nullopt, {{QStringLiteral("System Default"), std::nullopt}}},
        {"default not connected names the first listed", {{mic("a", "Headset")}, QStringLiteral("gone")}, std::nullopt,
         {{QStringLiteral("System Default (Headset)"), std::nullopt}, {QStringLiteral("Headset"), QStringLiteral("a")}}},
        {"saved but unplugged", {{mic("a", "Headset"), mic("b", "Built-in")}, QStringLiteral("b")}, mic("u", "USB"),
         {{QStringLiteral("System Default (Built-in)"), std::nullopt},
          {QStringLiteral("USB (using Built-in)"), QStringLiteral("u")},
          {QStringLiteral("Headset"), QStringLiteral("a")},
          {QStringLiteral("Built-in"), QStringLiteral("b")}}},
        {"saved with nothing connected", {}, mic("u", "USB"),
         {{QStringLiteral("System Default"), std::nullopt}, {QStringLiteral("USB (Unavailable)"), QStringLiteral("u")}}},
        {"saved and listed", {{mic("u", "USB")}, std::nullopt}, mic("u", "Old name"),
         {{QStringLiteral("System Default (USB)"), std::nullopt}, {QStringLiteral("USB"), QStringLiteral("u")}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.mics.pickerEntries(c.saved), c.expected) << c.name;
}

} // namespace
} // namespace marl
