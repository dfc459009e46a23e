#include "Dictation/DictationKeyTranslator.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marl {
namespace {

using Event = DictationKeyMachine::Event;
using Output = DictationKeyTranslator::Output;

constexpr quint16 rightAlt = 108, leftAlt = 64, rightSuper = 134, leftSuper = 133, shiftL = 50, letterA = 38, escape = 9,
                  capsLock = 66;

DictationRawKey down(quint16 code, std::chrono::milliseconds at, bool synthetic = false) { return {code, true, synthetic, at}; }
DictationRawKey up(quint16 code, std::chrono::milliseconds at, bool synthetic = false) { return {code, false, synthetic, at}; }

TEST(DictationKeyTranslator, TurnsRawKeysIntoMachineEvents)
{
    struct Step {
        DictationRawKey key;
        std::optional<Output> expected;
    };
    struct Case {
        const char *name;
        DictationShortcut shortcut;
        std::optional<std::chrono::milliseconds> lastPost;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"right alt alone", DictationShortcut::rightOption, std::nullopt,
         {{down(rightAlt, 1000ms), Output{Event::shortcut(true, false), 1.0}},
          {down(rightAlt, 1030ms), std::nullopt}, // repeat
          {up(rightAlt, 1500ms), Output{Event::shortcut(false, false), 1.5}}}},
        {"right alt with left alt held", DictationShortcut::rightOption, std::nullopt,
         {{down(leftAlt, 1000ms), Output{Event::otherModifier(), 1.0}},
          {down(rightAlt, 1100ms), Output{Event::shortcut(true, true), 1.1}},
          {up(leftAlt, 1200ms), Output{Event::otherModifier(), 1.2}},
          {up(rightAlt, 1300ms), Output{Event::shortcut(false, false), 1.3}}}},
        {"right super is its own shortcut", DictationShortcut::rightCommand, std::nullopt,
         {{down(rightAlt, 1000ms), Output{Event::otherModifier(), 1.0}},
          {down(leftSuper, 1100ms), Output{Event::otherModifier(), 1.1}},
          {down(rightSuper, 1200ms), Output{Event::shortcut(true, true), 1.2}}}},
        {"letters once, escape marked", DictationShortcut::rightOption, std::nullopt,
         {{down(letterA, 1000ms), Output{Event::key(false), 1.0}},
          {down(letterA, 1050ms), std::nullopt},
          {up(letterA, 1100ms), std::nullopt},
          {down(escape, 1200ms), Output{Event::key(true), 1.2}}}},
        {"caps lock changes but never counts as held", DictationShortcut::rightOption, std::nullopt,
         {{down(capsLock, 1000ms), Output{Event::otherModifier(), 1.0}},
          {down(rightAlt, 1100ms), Output{Event::shortcut(true, false), 1.1}}}},
        {"Marl's own paste near its post is ignored, others' are not", DictationShortcut::rightOption, 2000ms,
         {{down(37, 2100ms, true), std::nullopt},
          {down(55, 1800ms, true), std::nullopt},
          {down(letterA, 2260ms, true), Output{Event::key(false), 2.26}},
          {down(rightAlt, 2050ms, false), Output{Event::shortcut(true, false), 2.05}}}},
        {"shift held makes a chord", DictationShortcut::rightOption, std::nullopt,
         {{down(shiftL, 1000ms), Output{Event::otherModifier(), 1.0}},
          {down(rightAlt, 1100ms), Output{Event::shortcut(true, true), 1.1}}}},
    };
    for (const Case &c : cases) {
        DictationKeyTranslator translator;
        translator.shortcut = c.shortcut;
        int i = 0;
        for (const Step &s : c.steps) {
            EXPECT_EQ(translator.translate(s.key, c.lastPost), s.expected) << c.name << " step " << i;
            ++i;
        }
    }
}

TEST(DictationKeyTranslator, ChangingTheShortcutNeedsNoRestart)
{
    DictationKeyTranslator translator;
    EXPECT_EQ(translator.translate(down(rightSuper, 1000ms), std::nullopt), (Output{Event::otherModifier(), 1.0}));
    translator.shortcut = DictationShortcut::rightCommand;
    EXPECT_EQ(translator.translate(up(rightSuper, 1100ms), std::nullopt), (Output{Event::shortcut(false, false), 1.1}));
    translator.setHeld({rightSuper});
    EXPECT_TRUE(translator.isDown(rightSuper));
}

} // namespace
} // namespace marl
