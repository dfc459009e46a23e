#include "Runtime/BuildFlavour.h"

#include <gtest/gtest.h>

using namespace marl;

// The test tree is also the development tree; its programs take the development flavour only when
// asked for it by name.
TEST(BuildFlavour, TheEnvironmentChoosesTheDevelopmentFlavour)
{
    ASSERT_TRUE(BuildFlavour::developmentBuiltIn());
    const struct {
        const char *value;  // MARL_FLAVOUR, or none
        bool development;
    } cases[] = {{nullptr, false}, {"", false}, {"production", false}, {"Development", false},
                 {"development ", false}, {"development", true}};
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        if (c.value)
            environment.insert(QStringLiteral("MARL_FLAVOUR"), QString::fromLatin1(c.value));
        EXPECT_EQ(BuildFlavour::development(environment), c.development) << (c.value ? c.value : "(unset)");
    }
}
