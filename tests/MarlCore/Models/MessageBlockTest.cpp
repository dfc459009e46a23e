#include "Models/MessageBlock.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

MessageBlock text(const QString &t)
{
    return MessageBlock{MessageBlock::Text{t}};
}

MessageBlock code(std::optional<QString> language, const QString &c)
{
    return MessageBlock{MessageBlock::Code{std::move(language), c}};
}

} // namespace

TEST(MessageBlock, Split)
{
    const struct {
        QString input;
        QList<MessageBlock> blocks;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("\n\n\n"), {}},
        {QStringLiteral("\n  Hello\nworld  \n\n"), {text(QStringLiteral("  Hello\nworld  "))}},
        {QStringLiteral("Intro\n```swift\nlet x = 1\n```\nOutro"),
         {text("Intro"), code(QStringLiteral("swift"), "let x = 1"), text("Outro")}},
        {QStringLiteral("   ```  py  \n  indented  \n\n\tx\n   ``` closing words\n"),
         {code(QStringLiteral("py"), "  indented  \n\n\tx")}},
        {QStringLiteral("```abcdefghijklmnopqrstuvwxy\nx\n```"), {code(QStringLiteral("abcdefghijklmnopqrst"), "x")}},
        {QStringLiteral("text\n```"), {text("text"), code(std::nullopt, QString())}},
        {QStringLiteral("```\nline 1\nline 2"), {code(std::nullopt, "line 1\nline 2")}},
        {QStringLiteral("````py\nx\n```"), {code(QStringLiteral("`py"), "x")}},
        {QStringLiteral("```a\n1\n```\n\n\n```b\n2\n```"), {code(QStringLiteral("a"), "1"), code(QStringLiteral("b"), "2")}},
        // "\r\n" is one character, so it ends no line: the fence here is not at a line start.
        {QStringLiteral("a\r\n```\r\nb"), {text(QStringLiteral("a\r\n```\r\nb"))}},
        {QStringLiteral("\u00a0```js\nx\n```"), {code(QStringLiteral("js"), "x")}},
        // A combining mark on the third backquote makes it another character: no fence.
        {QStringLiteral("``\u0060\u0301x\ny"), {text(QStringLiteral("``\u0060\u0301x\ny"))}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageBlock::split(c.input), c.blocks) << c.input.toStdString();
}
