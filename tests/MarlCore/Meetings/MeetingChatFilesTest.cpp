/*
 * Checks how a meeting becomes Markdown files for a chat: first the text itself, then the files
 * written into the "chat" folder inside the meeting's folder. A header, the notes and the
 * transcript make up the first file; a long transcript continues in further files, three at most,
 * and closes with a note if some of it was left out. Size limits are counted in UTF-8 bytes, both
 * for the contents and for the file names. Each write replaces the files of the one before, so the
 * folder holds one hand-off at a time.
 */
#include "Meetings/MeetingChatFiles.h"
#include "Meetings/MeetingNotesPlan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace marl {
namespace {

// The date arrives as finished text and is copied into the header, so the expected strings do not
// depend on the locale or time zone of the machine.
const QString date = QStringLiteral("Monday, June 3, 2024 at 2:05 PM");

// The duration of 125 s is what the headers show as 2:05.
Meeting meetingWith(const QString &title, QList<MeetingLine> lines = {})
{
    Meeting m = Meeting::create(QStringLiteral("m1"), QDateTime(QDate(2024, 6, 3), QTime(14, 5), Qt::UTC), title);
    m.duration = 125;
    m.lines = std::move(lines);
    return m;
}

// Ids are made of track, part and a final 0, for example "me-0-0". Each line lasts one second from
// `start`.
MeetingLine line(MeetingTrack track, qint64 part, double start, const QString &text)
{
    return MeetingLine{rawValue(track) + QStringLiteral("-%1-0").arg(part), track, start, start + 1, text, {}, {}};
}

// Lines that alternate speakers, each `bytes` long, so every one is its own turn.
QList<MeetingLine> longTranscript(int count, int bytes)
{
    QList<MeetingLine> lines;
    for (int i = 0; i < count; ++i)
        lines.append(line(i % 2 ? MeetingTrack::them : MeetingTrack::me, i, i * 10.0, QString(bytes, QLatin1Char('a' + i % 26))));
    return lines;
}

TEST(MeetingChatFiles, HeaderOfARecordedMeeting)
{
    Meeting m = meetingWith(QStringLiteral("Standup"), {line(MeetingTrack::me, 0, 3, QStringLiteral("Hello there"))});
    m.app = QStringLiteral("Zoom");
    m.attendees = {QStringLiteral("Ana"), QStringLiteral("Bo")};
    // The last two lists of the notes are empty and leave no heading in the expected text; only
    // sections with content appear.
    m.notes = MeetingNotes{QStringLiteral("We met."), {QStringLiteral("Point")}, {}, {}};
    const QStringList texts = MeetingChatFiles::texts(m, date);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first(), QStringLiteral("# Standup\n\n"
                                            "Meeting recorded on this computer with Marl. Monday, June 3, 2024 at 2:05 PM \u00B7 2:05 \u00B7 Zoom call.\n"
                                            "\"You\" is the person who recorded it; \"Others\" is everyone else on the call.\n"
                                            "Invited: Ana, Bo.\n"
                                            "\n## Summary\n\nWe met.\n\n## Key points\n\n- Point\n"
                                            "\n## Transcript\n"
                                            "\n[0:03] You: Hello there\n"));
}

TEST(MeetingChatFiles, AnImportedMeetingWithoutLinesIsOneFileWithAnEmptyPiece)
{
    Meeting m = meetingWith(QStringLiteral("Talk"));
    m.source = Meeting::Source::imported;
    m.notes = MeetingNotes{}; // empty notes are left out
    const QStringList texts = MeetingChatFiles::texts(m, date);
    ASSERT_EQ(texts.size(), 1);
    // The header names no speakers, since an imported recording has a single "Speaker". With no
    // lines the transcript is one empty piece, which accounts for the two line breaks after its
    // heading.
    EXPECT_EQ(texts.first(), QStringLiteral("# Talk\n\n"
                                            "A recording imported into Marl. Monday, June 3, 2024 at 2:05 PM \u00B7 2:05.\n"
                                            "Its speakers are not told apart; every line is \"Speaker\".\n"
                                            "\n## Transcript\n"
                                            "\n\n"));
}

TEST(MeetingChatFiles, AFivePieceTranscriptBecomesThreeFilesWithAContinuationNote)
{
    // 45 turns of about 3,900 bytes: five pieces of the 39,000-byte budget.
    const Meeting m = meetingWith(QStringLiteral("Standup"), longTranscript(45, 3900));
    // Verifies the arithmetic the test is built on. A turn is 3,900 bytes plus a prefix such as
    // "[0:00] You: " with 12, so 3,912. Nine of them with their line breaks take 35,216 bytes, and
    // ten would take 39,129, which is over the limit. 45 turns therefore give five pieces, two
    // more than there are files.
    ASSERT_EQ(MeetingNotesPlan::pieces(QStringList(45, QString(3912, QLatin1Char('a'))), 38700,
                                       [](const QString &t) { return t.toUtf8().size(); })
                  .size(),
              5);
    QTemporaryDir dir;
    const auto written = MeetingChatFiles::write(m, date, dir.path());
    ASSERT_TRUE(written.has_value());
    QStringList names;
    for (const QString &path : *written)
        names.append(QFileInfo(path).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Meeting \u00B7 Standup (1 of 3).md"), QStringLiteral("Meeting \u00B7 Standup (2 of 3).md"),
                                  QStringLiteral("Meeting \u00B7 Standup (3 of 3).md")}));
    QFile second(written->at(1));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(second.readAll());
    // Later files carry a short heading instead of the full header, and the "[" after it shows
    // that a part starts at the beginning of a turn.
    EXPECT_TRUE(text.startsWith(QStringLiteral("# Standup \u00B7 transcript, part 2 of 3\n\n[")));
    QFile third(written->at(2));
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    // Only three of the five pieces are handed over, so the last file has to say that the
    // transcript goes on.
    EXPECT_TRUE(QString::fromUtf8(third.readAll())
                    .endsWith(QStringLiteral("\n\n[The transcript continues. The rest is in this meeting on the computer.]\n")));
    // The cap covers the whole file: heading and closing note have to fit in along with the piece.
    for (const QString &path : *written)
        EXPECT_LE(QFileInfo(path).size(), 40000) << qPrintable(path);
    // Transcripts are private, so neither the group nor others may read the folder.
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/chat")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The next hand-off replaces the folder: nothing of the longer one is left.
    const Meeting shorter = meetingWith(QStringLiteral("Standup"), {line(MeetingTrack::me, 0, 0, QStringLiteral("hi"))});
    const auto again = MeetingChatFiles::write(shorter, date, dir.path());
    ASSERT_TRUE(again.has_value());
    // The new file has no "(1 of 3)" in its name and would not overwrite the old ones, so the
    // three must have been removed for this list to match.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/chat")).entryList(QDir::Files),
              QStringList{QStringLiteral("Meeting \u00B7 Standup.md")});
}

TEST(MeetingChatFiles, SafeNames)
{
    struct Case {
        const char *name;
        QString title;
        QString stem;
    };
    // Each forbidden character becomes one space and runs are not merged: in "Q3/Q4: plan" the
    // colon turns into a space next to the existing one, hence the two spaces. Trimming comes
    // afterwards, and a title with nothing left becomes "Untitled".
    const Case cases[] = {
        {"separators become single spaces", QStringLiteral("Q3/Q4: plan"), QStringLiteral("Meeting \u00B7 Q3 Q4  plan")},
        {"control separators and a backslash", QStringLiteral("a\tb\nc\\d\re"), QStringLiteral("Meeting \u00B7 a b c d e")},
        {"blank", QStringLiteral(" / : "), QStringLiteral("Meeting \u00B7 Untitled")},
        {"trimmed", QStringLiteral("  Plan \n"), QStringLiteral("Meeting \u00B7 Plan")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeetingChatFiles::safeName(c.title), c.stem) << c.name;

    // 150 characters at most; a long title of three-byte characters is cut to fit a file name.
    EXPECT_EQ(MeetingChatFiles::safeName(QString(200, QLatin1Char('x'))).size(), 150);
    const QString cjk = QString(200, QChar(0x4F1A));
    const QString stem = MeetingChatFiles::safeName(cjk);
    EXPECT_LE((stem + QStringLiteral(" (3 of 3).md")).toUtf8().size(), 255);
    // The lower bound shows that no room is wasted. The prefix takes 11 bytes and the longest
    // ending 12, which leaves 232 of 255; 77 characters of three bytes fill 231 of them, 254 in
    // all. One more would not fit.
    EXPECT_GE((stem + QStringLiteral(" (3 of 3).md")).toUtf8().size(), 253);
    // Emoji are cut whole, never in the middle of a sequence.
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    // A flag is two code points of four bytes each, so 29 flags fill the 232 free bytes exactly. A
    // cut between the two halves would leave a lone letter symbol at the end, and endsWith would
    // fail.
    const QString flags = MeetingChatFiles::safeName(flag.repeated(100));
    EXPECT_TRUE(flags.endsWith(flag));
    EXPECT_LE((flags + QStringLiteral(" (3 of 3).md")).toUtf8().size(), 255);

    // Such a name can really be written, three times over.
    QTemporaryDir dir;
    // Fifty turns are more than three files can hold, so the names get the longest ending, the one
    // the cut has to leave room for.
    const auto written = MeetingChatFiles::write(meetingWith(cjk, longTranscript(50, 3900)), date, dir.path());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->size(), 3);
}

TEST(MeetingChatFiles, AChatFolderThatCannotBeMadeFails)
{
    QTemporaryDir dir;
    // The "meeting folder" is a regular file: no chat folder can be made inside it.
    const QString folder = dir.path() + QStringLiteral("/meeting");
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The failure comes back as a result without a value, which the caller has to check before
    // using the paths.
    EXPECT_FALSE(MeetingChatFiles::write(meetingWith(QStringLiteral("x")), date, folder).has_value());
}

} // namespace
} // namespace marl
