#include "Meetings/MeetingChatFiles.h"

#include "Meetings/MeetingNotesPlan.h"
#include "Meetings/MeetingTranscript.h"
#include "Runtime/PrivateFiles.h"
#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace marl {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

QString header(const Meeting &meeting, const QString &date)
{
    QString out = QStringLiteral("# ") + meeting.title + QStringLiteral("\n\n");
    const QString length = MeetingTranscript::clock(meeting.duration);
    if (meeting.source == Meeting::Source::imported) {
        out += QStringLiteral("A recording imported into Marl. ") + date + dot + length + QStringLiteral(".\n");
        out += QStringLiteral("Its speakers are not told apart; every line is \"Speaker\".\n");
    } else {
        out += QStringLiteral("Meeting recorded on this computer with Marl. ") + date + dot + length;
        if (meeting.app)
            out += dot + *meeting.app + QStringLiteral(" call");
        out += QStringLiteral(".\n");
        out += QStringLiteral("\"You\" is the person who recorded it; \"Others\" is everyone else on the call.\n");
    }
    if (!meeting.attendees.isEmpty())
        out += QStringLiteral("Invited: ") + meeting.attendees.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    if (meeting.notes && !meeting.notes->isEmpty())
        out += QStringLiteral("\n") + MeetingTranscript::markdown(*meeting.notes) + QStringLiteral("\n");
    out += QStringLiteral("\n## Transcript\n");
    return out;
}

} // namespace

QStringList MeetingChatFiles::texts(const Meeting &meeting, const QString &date)
{
    const QString head = header(meeting, date);
    QStringList lines;
    for (const MeetingTranscript::Turn &turn : MeetingTranscript::turns(MeetingTranscript::merged(meeting.lines))) {
        lines.append(QStringLiteral("[") + MeetingTranscript::clock(turn.start) + QStringLiteral("] ") + meeting.speaker(turn) +
                     QStringLiteral(": ") + turn.text);
    }
    QStringList pieces;
    if (lines.isEmpty()) {
        pieces.append(QString());
    } else {
        const qsizetype limit = std::max(fileBudget - utf8Size(head), minimumPiece);
        pieces = MeetingNotesPlan::pieces(lines, int(limit), utf8Size);
    }
    if (pieces.size() > maxFiles) {
        pieces.resize(maxFiles);
        pieces.last() += QStringLiteral("\n\n[The transcript continues. The rest is in this meeting on the computer.]");
    }
    QStringList out;
    const qsizetype n = pieces.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i == 0) {
            out.append(head + QStringLiteral("\n") + pieces[i] + QStringLiteral("\n"));
        } else {
            out.append(QStringLiteral("# ") + meeting.title + QStringLiteral(" \u00B7 transcript, part ") + QString::number(i + 1) +
                       QStringLiteral(" of ") + QString::number(n) + QStringLiteral("\n\n") + pieces[i] + QStringLiteral("\n"));
        }
    }
    return out;
}

QString MeetingChatFiles::safeName(const QString &title)
{
    QString piece;
    QStringList parts;
    for (const QChar c : title) {
        switch (c.unicode()) {
        case u'/': case u':': case u'\\': case u'\0': case u'\n': case u'\r': case u'\t':
            parts.append(piece);
            piece.clear();
            break;
        default:
            piece.append(c);
        }
    }
    parts.append(piece);
    QString cleaned = text::trimmed(parts.join(QLatin1Char(' ')));
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("Untitled");
    const QString stem = text::graphemePrefix(QStringLiteral("Meeting \u00B7 ") + cleaned, 150);
    // The longest name made from the stem is "<stem> (3 of 3).md".
    const qsizetype budget = maxFileNameBytes - utf8Size(QStringLiteral(" (%1 of %1).md").arg(maxFiles));
    if (utf8Size(stem) <= budget)
        return stem;
    QString kept;
    qsizetype bytes = 0;
    for (const QString &grapheme : text::graphemes(stem)) {
        const qsizetype size = utf8Size(grapheme);
        if (bytes + size > budget)
            break;
        kept += grapheme;
        bytes += size;
    }
    return kept;
}

Result<QStringList> MeetingChatFiles::write(const Meeting &meeting, const QString &date, const QString &folder)
{
    const QStringList contents = texts(meeting, date);
    const QString stem = safeName(meeting.title);
    const QString chat = folder + QStringLiteral("/chat");
    const QFileInfo existing(chat);
    if (existing.exists() || existing.isSymLink()) {
        const bool removed = existing.isDir() && !existing.isSymLink() ? QDir(chat).removeRecursively() : QFile::remove(chat);
        if (!removed)
            return failUser(QStringLiteral("Marl could not replace the chat files of this meeting."));
    }
    if (auto made = files::ensurePrivateDirectory(chat); !made)
        return fail(made.error());
    QStringList paths;
    const qsizetype n = contents.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString name = n == 1 ? stem + QStringLiteral(".md")
                                    : stem + QStringLiteral(" (%1 of %2).md").arg(i + 1).arg(n);
        const QString path = chat + QLatin1Char('/') + name;
        if (auto written = files::writeAtomically(path, contents[i].toUtf8()); !written)
            return fail(written.error());
        paths.append(path);
    }
    return paths;
}

} // namespace marl
