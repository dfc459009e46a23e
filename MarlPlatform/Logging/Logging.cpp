#include "Logging/Logging.h"

#include <QDateTime>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

MARL_LOGGING_CATEGORY(logApp, "app")
MARL_LOGGING_CATEGORY(logAuth, "auth")
MARL_LOGGING_CATEGORY(logConnector, "connector")
MARL_LOGGING_CATEGORY(logAwake, "awake")
MARL_LOGGING_CATEGORY(logPlatform, "platform")

namespace logging {

namespace {

// The journal sets JOURNAL_STREAM to "<device>:<inode>" of the stream it gave the process.
bool stderrIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty())
        return false;
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) != 0)
        return false;
    const QByteArray mine = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    return stream == mine;
}

bool g_journal = false;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = formatLine(type, context.category, message, g_journal,
                                    g_journal ? QString() : QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
    }
    return "info";
}

// syslog priorities as the journal reads them from a "<N>" prefix.
int journalPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 7;
    case QtInfoMsg: return 6;
    case QtWarningMsg: return 4;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 2;
    }
    return 6;
}

} // namespace

void installMessageHandler()
{
    g_journal = stderrIsJournal();
    qInstallMessageHandler(handler);
}

QString formatLine(QtMsgType type, const char *category, const QString &message, bool forJournal, const QString &time)
{
    const QString cat = (category && *category) ? QString::fromUtf8(category) : QStringLiteral("default");
    // One message, one line: a line break inside would start a forged entry.
    QString text = message;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    if (forJournal)
        return QStringLiteral("<%1>%2: %3").arg(journalPriority(type)).arg(cat, text);
    return QStringLiteral("%1 %2 %3: %4").arg(time, QLatin1String(levelName(type)), cat, text);
}

QString redacted(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<private>");
}

QString redacted(const QByteArray &value)
{
    return value.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<private>");
}

QString loggableUrl(const QUrl &url)
{
    if (!url.isValid())
        return QStringLiteral("<invalid address>");
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString text = shown.toString(QUrl::FullyEncoded);
    if (!url.userInfo().isEmpty()) {
        const int at = text.indexOf(QLatin1String("://"));
        if (at >= 0)
            text.insert(at + 3, QLatin1String("<private>@"));
    }
    if (url.hasQuery())
        text += QLatin1String("?<private>");
    if (url.hasFragment())
        text += QLatin1String("#<private>");
    return text;
}

} // namespace logging

} // namespace marl
