#include "Meetings/MeetingNotesWriter.h"

#include "Meetings/MeetingNotesPlan.h"
#include "Meetings/MeetingTranscript.h"
#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

#include <QJsonArray>

namespace marl {

namespace {

using namespace MeetingNotesWriter;

constexpr qsizetype maxTitle = 80;
constexpr int maxKeyPoints = 8;
constexpr int maxDecisions = 12;
constexpr int maxActionItems = 15;

QJsonObject stringProperty(const QString &description)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("description"), description}};
}

QJsonObject listProperty(const QString &description, int maximum)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                       {QStringLiteral("maxItems"), maximum}};
}

bool titleEdge(char32_t c)
{
    return text::isWhitespace(c) || c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'.';
}

QString trimmedTitle(const QString &title)
{
    const auto ucs4 = title.toUcs4();
    qsizetype begin = 0;
    qsizetype end = ucs4.size();
    while (begin < end && titleEdge(ucs4[begin]))
        ++begin;
    while (end > begin && titleEdge(ucs4[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()) + begin, end - begin);
}

QString points(const QStringList &keyPoints)
{
    QStringList lines;
    for (const QString &point : keyPoints)
        lines.append(QStringLiteral("- ") + point);
    return lines.join(QLatin1Char('\n'));
}

Failure cancelled()
{
    return Error::cancelled();
}

Failure generic()
{
    return GenerationError::other;
}

Outcome<GeneratedMeetingNotes> generate(MeetingNotesModel &model, const QString &prompt)
{
    MeetingNotesModel::Request request;
    request.instructions = instructions();
    request.prompt = prompt;
    request.schema = GeneratedMeetingNotes::schema();
    auto generated = model.generate(request);
    if (!generated)
        return std::unexpected<Failure>(generated.error());
    return std::move(*generated);
}

} // namespace

QJsonObject GeneratedMeetingNotes::schema()
{
    const QJsonArray order{QStringLiteral("title"), QStringLiteral("summary"), QStringLiteral("keyPoints"),
                           QStringLiteral("decisions"), QStringLiteral("actionItems")};
    QJsonObject properties;
    properties.insert(QStringLiteral("title"), stringProperty(QStringLiteral("What the meeting was about, at most six words, with no date")));
    properties.insert(QStringLiteral("summary"), stringProperty(QStringLiteral("Two to four sentences: what was discussed and where it ended")));
    properties.insert(QStringLiteral("keyPoints"), listProperty(QStringLiteral("The main points discussed, each a short sentence"), 8));
    properties.insert(QStringLiteral("decisions"),
                      listProperty(QStringLiteral("Decisions the people agreed on. Empty when nothing was decided"), 8));
    properties.insert(QStringLiteral("actionItems"),
                      listProperty(QStringLiteral("Tasks someone agreed to do, naming who will do each when the transcript says. "
                                                  "Empty when there are none"),
                                   10));
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("description"), QStringLiteral("Notes about one meeting, written from its transcript")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), order},
                       {QStringLiteral("x-order"), order}};
}

QString MeetingNotesWriter::instructions()
{
    return QStringLiteral(
        "You write clear, factual notes about a meeting from its transcript. \"You\" is the person who recorded the "
        "meeting and \"Others\" is everyone else on the call. Use only what the transcript says; do not guess names or "
        "invent details. The transcript may contain mistakes from speech recognition. Write the notes in the language "
        "the meeting was held in.");
}

QString MeetingNotesWriter::noModelReason()
{
    return QStringLiteral("This computer can\u2019t write notes on the device. You can still ask Marl about the meeting.");
}

Availability MeetingNotesWriter::availability(const MeetingNotesModel *model)
{
    if (!model)
        return Availability::unavailable(noModelReason());
    return model->availability();
}

Outcome<Written> MeetingNotesWriter::write(MeetingNotesModel *model, const QList<MeetingLine> &lines, CancelToken cancel)
{
    const Availability available = availability(model);
    if (!available.isAvailable())
        return std::unexpected<Failure>(Error::user(*available.unavailableReason));
    QStringList texts;
    for (const MeetingTranscript::Turn &turn : MeetingTranscript::turns(lines)) {
        const QString label = turn.speakerLabel().value_or(turn.track == MeetingTrack::me ? QStringLiteral("You") : QStringLiteral("Others"));
        texts.append(label + QStringLiteral(": ") + turn.text);
    }
    int limit = firstLimit;
    for (int attempt = 0;; ++attempt) {
        auto result = write(*model, texts, limit, cancel);
        const auto *error = result ? nullptr : std::get_if<GenerationError>(&result.error());
        if (!error || *error != GenerationError::exceededContextWindowSize || attempt == retries)
            return result;
        // Everything starts again with smaller pieces; what the failed attempt made is dropped.
        limit /= 2;
    }
}

Outcome<Written> MeetingNotesWriter::write(MeetingNotesModel &model, const QStringList &texts, int limit, CancelToken cancel)
{
    const QStringList pieces = MeetingNotesPlan::pieces(texts, limit);
    // Nothing to write about: the loop below would never reach one group.
    if (pieces.isEmpty())
        return std::unexpected(generic());
    if (pieces.size() == 1) {
        auto notes = generate(model, QStringLiteral("Write notes for this meeting.\n\nTranscript:\n") + pieces.first());
        if (!notes)
            return std::unexpected(notes.error());
        return written(*notes, notes->decisions, notes->actionItems);
    }
    const qsizetype n = pieces.size();
    QList<GeneratedMeetingNotes> parts;
    for (qsizetype i = 0; i < n; ++i) {
        if (cancel.isCancelled())
            return std::unexpected(cancelled());
        auto notes = generate(model, QStringLiteral("Write notes for part %1 of %2 of one meeting.\n\nTranscript:\n").arg(i + 1).arg(n) +
                                         pieces[i]);
        if (!notes)
            return std::unexpected(notes.error());
        parts.append(std::move(*notes));
    }
    QStringList current;
    for (qsizetype i = 0; i < n; ++i)
        current.append(QStringLiteral("Part %1: ").arg(i + 1) + parts[i].summary + QStringLiteral("\n") + points(parts[i].keyPoints));
    QStringList groups = MeetingNotesPlan::pieces(current, limit);
    while (groups.size() != 1) {
        if (groups.isEmpty())
            return std::unexpected(generic());
        QStringList combined;
        for (const QString &group : std::as_const(groups)) {
            if (cancel.isCancelled())
                return std::unexpected(cancelled());
            auto notes = generate(model, QStringLiteral("These are notes from consecutive parts of one meeting. Combine them.\n\n") + group);
            if (!notes)
                return std::unexpected(notes.error());
            combined.append(notes->summary + QStringLiteral("\n") + points(notes->keyPoints));
        }
        QStringList next = MeetingNotesPlan::pieces(combined, limit);
        // A pass whose notes do not shrink would repeat for ever.
        if (next.size() >= groups.size())
            return std::unexpected(generic());
        current = std::move(combined);
        groups = std::move(next);
    }
    auto final = generate(model, QStringLiteral("These are notes from consecutive parts of one meeting. Write the notes for the whole "
                                                "meeting.\n\n") +
                                     current.join(QLatin1Char('\n')));
    if (!final)
        return std::unexpected(final.error());
    QStringList decisions;
    QStringList actionItems;
    for (const GeneratedMeetingNotes &part : std::as_const(parts)) {
        decisions += part.decisions;
        actionItems += part.actionItems;
    }
    decisions += final->decisions;
    actionItems += final->actionItems;
    return written(*final, decisions, actionItems);
}

Written MeetingNotesWriter::written(const GeneratedMeetingNotes &notes, const QStringList &decisions, const QStringList &actionItems)
{
    Written out;
    const QString title = trimmedTitle(notes.title);
    if (!title.isEmpty())
        out.title = text::graphemePrefix(title, maxTitle);
    out.notes.summary = text::trimmed(notes.summary);
    out.notes.keyPoints = MeetingNotesPlan::unique(notes.keyPoints, maxKeyPoints);
    out.notes.decisions = MeetingNotesPlan::unique(decisions, maxDecisions);
    out.notes.actionItems = MeetingNotesPlan::unique(actionItems, maxActionItems);
    return out;
}

QString MeetingNotesWriter::message(const Failure &failure)
{
    const QString fallback = QStringLiteral("Marl could not write notes for this meeting. Try again.");
    if (const Error *error = std::get_if<Error>(&failure)) {
        if (const UserFacingError *user = error->userFacing())
            return user->message;
        return fallback;
    }
    switch (std::get<GenerationError>(failure)) {
    case GenerationError::assetsUnavailable:
        return QStringLiteral("The on-device model is not ready on this computer yet. Try again later.");
    case GenerationError::guardrailViolation:
    case GenerationError::refusal:
        return QStringLiteral("The on-device model declined to write notes for this meeting. You can still ask Marl about it.");
    case GenerationError::unsupportedLanguageOrLocale:
        return QStringLiteral("The on-device model does not support this meeting\u2019s language yet. You can still ask Marl about it.");
    case GenerationError::rateLimited:
    case GenerationError::concurrentRequests:
        return QStringLiteral("The on-device model is busy. Try again in a moment.");
    case GenerationError::exceededContextWindowSize:
    case GenerationError::decodingFailure:
    case GenerationError::other:
        break;
    }
    return fallback;
}

} // namespace marl
