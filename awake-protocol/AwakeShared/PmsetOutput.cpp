#include "AwakeShared/PmsetOutput.h"

#include <QStringList>

namespace marl::PmsetOutput {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<bool> sleepDisabled(const QString &output)
{
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = start;
        while (end < output.size() && !isLineBreak(output[end]))
            ++end;
        const QStringView line = QStringView(output).mid(start, end - start);
        start = end + 1;
        QList<QStringView> fields;
        for (const QStringView field : line.tokenize(u' ')) {
            for (const QStringView part : field.tokenize(u'\t')) {
                if (!part.isEmpty())
                    fields.append(part);
            }
        }
        if (fields.size() < 2 || fields[0] != u"SleepDisabled")
            continue;
        if (fields[1] == u"1")
            return true;
        if (fields[1] == u"0")
            return false;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace marl::PmsetOutput
