/*
 * Checks the defaults of the dictation settings and how keyterms() turns a typed vocabulary into
 * the list that is used: trimmed, without blanks, repeats, overlong terms or the product name, and
 * limited in number. The order of the input is kept.
 */
#include "Dictation/DictationSettings.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(DictationSettings, DefaultsAreTheSystemInputAutomaticLanguageAndNoWords)
{
    const DictationSettings settings;
    EXPECT_FALSE(settings.input.has_value());
    EXPECT_EQ(settings.language, QStringLiteral("auto"));
    EXPECT_TRUE(settings.vocabulary.isEmpty());
}

TEST(DictationSettings, KeytermsCleanTheList)
{
    const QString eighty(80, QLatin1Char('x'));
    // A family of four people is one grapheme made of seven code points.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    struct Case {
        const char *name;
        QStringList terms;
        QStringList kept;
    };
    // Length is counted in graphemes: 80 families are 560 code points and still pass, while the
    // 81st is one character too many. The product name is compared with the whole term, so "Marla"
    // stays.
    const Case cases[] = {
        {"trimmed, first spelling wins, the product name and blanks dropped",
         {QStringLiteral("  Kubernetes \n"), QStringLiteral("kubernetes"), QStringLiteral("KUBERNETES"), QStringLiteral("marl"),
          QStringLiteral(""), QStringLiteral("  "), QStringLiteral("Q")},
         {QStringLiteral("Kubernetes"), QStringLiteral("Q")}},
        {"80 characters stay, 81 go", {eighty, eighty + QLatin1Char('y')}, {eighty}},
        {"a composed emoji is one character", {family.repeated(80), family.repeated(81)}, {family.repeated(80)}},
        {"spaces inside a term keep it whole", {QStringLiteral("San Francisco")}, {QStringLiteral("San Francisco")}},
        {"the product name in any case", {QStringLiteral("MARL"), QStringLiteral("Marl"), QStringLiteral("Marla")},
         {QStringLiteral("Marla")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationSettings::keyterms(c.terms), c.kept) << c.name;
}

TEST(DictationSettings, KeytermsStopAtNinetyNine)
{
    // All 150 terms differ and are valid, so only the limit removes any. Position decides which:
    // the first 99 stay, term0 to term98.
    QStringList terms;
    for (int i = 0; i < 150; ++i)
        terms.append(QStringLiteral("term%1").arg(i));
    const QStringList kept = DictationSettings::keyterms(terms);
    ASSERT_EQ(kept.size(), 99);
    EXPECT_EQ(kept.first(), QStringLiteral("term0"));
    EXPECT_EQ(kept.last(), QStringLiteral("term98"));
}

} // namespace
} // namespace marl
