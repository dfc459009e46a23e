#pragma once

#include "Meetings/MeetingLine.h"
#include "Meetings/MeetingNotes.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <variant>

namespace marl {

class MeetingNotesModel;

// What the on-device model is asked to produce for one prompt.
struct GeneratedMeetingNotes {
    QString title;
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    QStringList actionItems;

    bool operator==(const GeneratedMeetingNotes &) const = default;

    // The generation schema with its descriptions and list limits (8, 8 and 10 items).
    static QJsonObject schema();
};

// Writing a finished meeting's notes on this computer, with no network, through an on-device
// language model: long transcripts in pieces whose notes are combined, with a smaller piece size
// after the model reports its context exceeded. Stateless; runs off the main thread.
namespace MeetingNotesWriter {

// The notes can be written here now, or why not (a sentence shown to the user unchanged).
struct Availability {
    std::optional<QString> unavailableReason;

    static Availability available() { return {}; }
    static Availability unavailable(QString reason) { return {std::move(reason)}; }
    bool isAvailable() const { return !unavailableReason; }
    bool operator==(const Availability &) const = default;
};

struct Written {
    std::optional<QString> title;
    MeetingNotes notes;

    bool operator==(const Written &) const = default;
};

// The model's own failures.
enum class GenerationError {
    exceededContextWindowSize,
    assetsUnavailable,
    guardrailViolation,
    refusal,
    unsupportedLanguageOrLocale,
    rateLimited,
    concurrentRequests,
    decodingFailure,
    other,
};

// A failure of writing: the model's, or a sentence or cancellation of our own.
using Failure = std::variant<GenerationError, Error>;
template<typename T>
using Outcome = std::expected<T, Failure>;

inline constexpr int firstLimit = 6000; // characters of one piece
inline constexpr int retries = 2;       // halvings after an overflow: 3000, then 1500
inline constexpr double temperature = 0.2;

QString instructions();
// The sentence of a computer without an on-device model.
QString noModelReason();

// Without a model, unavailable with noModelReason().
Availability availability(const MeetingNotesModel *model);
// The notes of a merged transcript. Checks `cancel` before each part and each combining group.
Outcome<Written> write(MeetingNotesModel *model, const QList<MeetingLine> &lines, CancelToken cancel = {});
// One complete attempt over the speaker texts at one piece size.
Outcome<Written> write(MeetingNotesModel &model, const QStringList &texts, int limit, CancelToken cancel = {});
// The one sentence telling the user why writing failed.
QString message(const Failure &failure);
// Title, summary and lists cleaned, with the decisions and action items pooled from every pass.
Written written(const GeneratedMeetingNotes &notes, const QStringList &decisions, const QStringList &actionItems);

} // namespace MeetingNotesWriter

// An on-device language model. One call starts from an empty context; calls may come from any
// thread, one at a time per writer.
class MeetingNotesModel {
public:
    struct Request {
        QString instructions;
        QString prompt;
        QJsonObject schema;
        bool includeSchemaInPrompt = true;
        double temperature = MeetingNotesWriter::temperature;

        bool operator==(const Request &) const = default;
    };

    virtual ~MeetingNotesModel() = default;
    virtual MeetingNotesWriter::Availability availability() const = 0;
    virtual std::expected<GeneratedMeetingNotes, MeetingNotesWriter::GenerationError> generate(const Request &request) = 0;
};

} // namespace marl
