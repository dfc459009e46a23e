// bench-libs: MarlMacLib
// Parsing a long assistant reply, whole and as it streams in chunk by chunk (every chunk parses
// the whole text again, as the message body does).
#include "ChatViews/ChatMarkdown.h"
#include "ChatViews/ChatMessageBodyModel.h"

#include <benchmark/benchmark.h>

namespace {

QString longReply(int sections)
{
    QString text;
    for (int i = 0; i < sections; ++i) {
        text += QStringLiteral("## Step %1\n\nThis step changes **several** files, see `src/file%1.cpp` and "
                               "[the notes](https://example.com/notes/%1).\n\n").arg(i);
        text += QStringLiteral("- first point\n  - a detail with *emphasis*\n- second point\n\n");
        text += QStringLiteral("```cpp\nint value = %1;\nreturn value * 2;\n```\n\n").arg(i);
        text += QStringLiteral("| File | Lines |\n|:--|--:|\n| a.cpp | %1 |\n| b.cpp | 12 |\n\n").arg(i);
    }
    return text;
}

void parseWholeReply(benchmark::State &state)
{
    const QString text = longReply(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(marl::ChatMarkdown::blocks(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(parseWholeReply)->Arg(10)->Arg(100);

void streamReplyIntoModel(benchmark::State &state)
{
    const QString text = longReply(20);
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        marl::ChatMessageBodyModel model;
        for (qsizetype end = chunk; end < text.size() + chunk; end += chunk)
            model.setText(text.left(end));
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(streamReplyIntoModel)->Arg(40)->Arg(400);

} // namespace

BENCHMARK_MAIN();
