// bench-libs: MarlAppLib
// Parsing a long assistant reply, whole and as it streams in chunk by chunk, and what one step of
// a streaming reply costs the message body: parsing again from the tail and laying out only the
// rows that changed, against parsing and laying out the whole reply.
#include "ChatViews/ChatMarkdown.h"
#include "ChatViews/ChatMessageBodyModel.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QSet>
#include <QTextDocument>

#include <chrono>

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

// A reply of mixed blocks, as assistants write them, at least `size` characters long.
QString mixedReply(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i) {
        switch (i % 6) {
        case 0: text += QStringLiteral("### Part %1\n\n").arg(i); break;
        case 1:
            text += QStringLiteral("The change in part %1 keeps the **old behaviour** for callers that rely on it, and adds "
                                   "`a flag` for the new one; see [the notes](https://example.com/n/%1) for *details*.\n\n")
                        .arg(i);
            break;
        case 2: text += QStringLiteral("1. Read the file\n2. Change the value\n   - keep the comment\n3. Save it\n\n"); break;
        case 3: text += QStringLiteral("```cpp\nint part = %1;\nreturn part * 2;\n```\n\n").arg(i); break;
        case 4: text += QStringLiteral("| Name | Lines |\n|:--|--:|\n| a.cpp | %1 |\n| b.cpp | 12 |\n\n").arg(i); break;
        case 5: text += QStringLiteral("> Note: part %1 needs a restart.\n\n").arg(i); break;
        }
    }
    return text.left(size);
}

// Lays a row out the way the view draws it: its rich text in a text layout at the bubble's width.
qreal layOut(const marl::ChatMessageBodyModel &model, int row)
{
    using Model = marl::ChatMessageBodyModel;
    const QModelIndex index = model.index(row);
    const QString kind = model.data(index, Model::KindRole).toString();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    qreal height = 0;
    const auto lay = [&](const QString &html, qreal width, bool plain) {
        QTextDocument document;
        document.setDefaultFont(font);
        if (plain)
            document.setPlainText(html);
        else
            document.setHtml(html);
        document.setTextWidth(width);
        height += document.size().height();
    };
    if (kind == QLatin1String("code")) {
        lay(model.data(index, Model::CodeTextRole).toString(), -1, true);
    } else if (kind == QLatin1String("table")) {
        for (const QVariant &cell : model.data(index, Model::TableCellsRole).toList())
            lay(cell.toMap().value(QStringLiteral("text")).toString(), 300, false);
    } else {
        const int depth = model.data(index, Model::ListDepthRole).toInt();
        lay(model.data(index, Model::RichTextRole).toString(), 512 - 26.0 * depth, false);
    }
    return height;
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

// One step of a reply streaming in 24-character chunks, at 8,000 characters: a full update
// (whole parse, rich text and layout of every block) beside the tail update (tail parse, rich
// text and layout of the rows that changed). Goal: the tail update at least 20 times cheaper.
void streamStepAt8000(benchmark::State &state)
{
    constexpr qsizetype size = 8000;
    constexpr qsizetype chunk = 24;
    const QString reply = mixedReply(size);
    const QString before = reply.left(size - chunk);
    using Clock = std::chrono::steady_clock;
    Clock::duration full{};
    Clock::duration tail{};
    qsizetype laidOutRows = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            marl::ChatMessageBodyModel model;
            model.setText(reply);
            qreal height = 0;
            for (int row = 0; row < model.count(); ++row)
                height += layOut(model, row);
            benchmark::DoNotOptimize(height);
            full += Clock::now() - start;
        }
        {
            state.PauseTiming();
            marl::ChatMessageBodyModel model;
            model.setText(before);
            QSet<int> changed;
            QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    changed.insert(row);
            });
            QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int from, int to) {
                for (int row = from; row <= to; ++row)
                    changed.insert(row);
            });
            state.ResumeTiming();
            const auto start = Clock::now();
            model.setText(reply);
            qreal height = 0;
            for (int row : std::as_const(changed))
                height += layOut(model, row);
            benchmark::DoNotOptimize(height);
            tail += Clock::now() - start;
            laidOutRows = changed.size();
        }
    }
    const double iterations = double(state.iterations());
    const double fullMicros = std::chrono::duration<double, std::micro>(full).count() / iterations;
    const double tailMicros = std::chrono::duration<double, std::micro>(tail).count() / iterations;
    state.counters["full_us"] = fullMicros;
    state.counters["tail_us"] = tailMicros;
    state.counters["ratio"] = tailMicros > 0 ? fullMicros / tailMicros : 0;
    state.counters["rows_laid_out"] = double(laidOutRows);
}
BENCHMARK(streamStepAt8000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Layout needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
