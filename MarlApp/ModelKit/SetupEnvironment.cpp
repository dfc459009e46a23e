/*
 * Collects the application and system details that go with a set-up failure. current() starts from
 * values that need no file, the kernel's numbers and the default system name, then replaces them
 * with whatever an os-release file supplies. distribution() does the parsing on plain bytes and
 * touches no file itself.
 */
#include "ModelKit/SetupEnvironment.h"

#include "Bundle/BundleInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace marl {

namespace {

// The first three numbers of a version text, "0" for the missing ones.
QString threeNumbers(const QString &text)
{
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QStringList parts;
    auto it = numbers.globalMatch(text);
    // Stops at three numbers and pads short input: "6.8.0-45-generic" gives "6.8.0", "6.8" gives
    // "6.8.0", and text without digits gives "0.0.0".
    while (it.hasNext() && parts.size() < 3)
        parts.append(it.next().captured());
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

} // namespace

std::pair<QString, QString> SetupEnvironment::distribution(const QByteArray &osRelease)
{
    // Shell-style assignments; a value may be quoted, with backslash escapes inside the quotes.
    const auto value = [](QByteArray raw) {
        raw = raw.trimmed();
        // The size check keeps a lone quote character from counting as both its opening and
        // closing quote.
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
            const char quote = raw.front();
            raw = raw.mid(1, raw.size() - 2);
            if (quote == '"') {
                QByteArray unescaped;
                for (qsizetype i = 0; i < raw.size(); ++i) {
                    // A backslash is dropped and the character after it kept, so \" becomes a
                    // quote; a backslash in last place has nothing to escape and stays.
                    if (raw[i] == '\\' && i + 1 < raw.size())
                        ++i;
                    unescaped.append(raw[i]);
                }
                raw = unescaped;
            }
        }
        return QString::fromUtf8(raw).trimmed();
    };
    QString name, version;
    for (const QByteArray &line : osRelease.split('\n')) {
        // The match is at the line start, so PRETTY_NAME= is not taken for NAME=. When a key
        // repeats, its last line wins.
        if (line.startsWith("NAME="))
            name = value(line.mid(5));
        else if (line.startsWith("VERSION_ID="))
            version = value(line.mid(11));
    }
    return {name, version};
}

SetupEnvironment SetupEnvironment::current(const QString &websiteHost)
{
    SetupEnvironment environment{BundleInfo::main().shortVersion(), threeNumbers(QSysInfo::kernelVersion()), websiteHost};
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto [name, version] = distribution(file.read(64 * 1024));
        if (!name.isEmpty())
            environment.systemName = name;
        if (!version.isEmpty())
            environment.systemVersion = version;
        // The first file that opens decides, even if it lacks a field; the two files are not
        // merged.
        break;
    }
    return environment;
}

} // namespace marl
