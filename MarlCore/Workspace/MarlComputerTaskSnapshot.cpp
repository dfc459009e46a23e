/*
 * Turns the service's JSON for one task into a snapshot, checks it, and answers what the interface
 * may show or offer for it. decode() looks at shape and types; validate() then compares the result
 * with the chat's reference and applies the size limits, so it has to run before the queries are
 * relied on. Required members and items fail the whole snapshot, while the screenshot and controls
 * are decoded leniently beside it. The queries read only the stored fields and change nothing.
 */
#include "Workspace/MarlComputerTaskSnapshot.h"

#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace marl {

namespace {

using Snapshot = MarlComputerTaskSnapshot;
const QString corrupt = QStringLiteral("The task activity reply could not be read.");

// Compares against rawValue(), so reading and writing share one spelling. A new status must also
// join this list, or its text is refused. Unrecognised text gives none rather than
// Status::unknown, which stands only for the literal "unknown".
std::optional<Snapshot::Status> statusFrom(const QString &text)
{
    using S = Snapshot::Status;
    for (S s : {S::running, S::completed, S::failed, S::interrupted, S::unknown}) {
        if (rawValue(s) == text)
            return s;
    }
    return std::nullopt;
}

// An unrecognised kind gives none, which makes itemFrom() fail and with it the whole snapshot.
std::optional<Snapshot::Item::Kind> kindFrom(const QString &text)
{
    using K = Snapshot::Item::Kind;
    for (K k : {K::output, K::status, K::review, K::tool, K::command}) {
        if (rawValue(k) == text)
            return k;
    }
    return std::nullopt;
}

// An optional text member: absent or null gives none, another type fails the record.
bool optionalString(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    // The output is left untouched here, so callers pass an optional that is still empty.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

std::optional<Snapshot::Item> itemFrom(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue kind = o.value(QLatin1String("kind"));
    const QJsonValue text = o.value(QLatin1String("text"));
    const QJsonValue at = o.value(QLatin1String("at"));
    const QJsonValue final = o.value(QLatin1String("final"));
    // Strict on type only: an empty id or a negative time gets through here and is refused by
    // validate().
    if (!id.isString() || !kind.isString() || !text.isString() || !at.isDouble() || !final.isBool())
        return std::nullopt;
    const auto k = kindFrom(kind.toString());
    if (!k)
        return std::nullopt;
    // The values follow the declaration order of Item, with label, status and command last.
    // Reordering those fields in the header would silently swap the strings.
    Snapshot::Item item{id.toString(), *k, text.toString(), at.toDouble(), final.toBool(), {}, {}, {}};
    if (!optionalString(o, QLatin1String("label"), item.label) || !optionalString(o, QLatin1String("status"), item.status)
        || !optionalString(o, QLatin1String("command"), item.command))
        return std::nullopt;
    return item;
}

std::optional<Snapshot::Controls::Decision> decisionFrom(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue approvalId = o.value(QLatin1String("approvalId"));
    const QJsonValue summary = o.value(QLatin1String("summary"));
    if (!approvalId.isString() || !summary.isString())
        return std::nullopt;
    Snapshot::Controls::Decision d{approvalId.toString(), summary.toString(), {}, {}};
    if (!optionalString(o, QLatin1String("app"), d.app))
        return std::nullopt;
    // Missing choices and an empty list stay distinct in the result, though allows() accepts no
    // decision with either.
    const QJsonValue choices = o.value(QLatin1String("choices"));
    if (!choices.isUndefined() && !choices.isNull()) {
        if (!choices.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &c : choices.toArray()) {
            if (!c.isString())
                return std::nullopt;
            list.append(c.toString());
        }
        d.choices = list;
    }
    // These limits are applied while decoding, not in validate(), so an oversized decision is
    // dropped alone and the rest of the snapshot survives.
    if (text::exceedsGraphemes(d.approvalId, 128) || text::exceedsGraphemes(d.summary, 500)
        || (d.app && text::exceedsGraphemes(*d.app, 120)))
        return std::nullopt;
    return d;
}

// Counts encoded bytes, not characters: "€" is one QChar but three bytes, so 682 of them (2046
// bytes) fit a limit of 2048 and 683 (2049) do not.
qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

// The texts are those of the service's JSON, since statusFrom() matches incoming text against
// them. Changing one changes what can be decoded.
QString rawValue(MarlComputerTaskSnapshot::Status status)
{
    using S = MarlComputerTaskSnapshot::Status;
    switch (status) {
    case S::running: return QStringLiteral("running");
    case S::completed: return QStringLiteral("completed");
    case S::failed: return QStringLiteral("failed");
    case S::interrupted: return QStringLiteral("interrupted");
    case S::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// As for the status, these texts are matched on input. displayLabel() also upper-cases their first
// character, so no kind may map to an empty text.
QString rawValue(MarlComputerTaskSnapshot::Item::Kind kind)
{
    using K = MarlComputerTaskSnapshot::Item::Kind;
    switch (kind) {
    case K::output: return QStringLiteral("output");
    case K::status: return QStringLiteral("status");
    case K::review: return QStringLiteral("review");
    case K::tool: return QStringLiteral("tool");
    case K::command: return QStringLiteral("command");
    }
    return {};
}

// Accepts only a path on the service, matched from end to end, so a full address with a host or a
// path with a query is refused. The time must be finite and not negative.
Result<Snapshot::Screenshot> Snapshot::Screenshot::decode(const QJsonValue &json)
{
    static const QRegularExpression path(QRegularExpression::anchoredPattern(QStringLiteral("/v1/assistant-images/[0-9A-Fa-f-]{36}")));
    const QString invalid = QStringLiteral("Invalid screenshot");
    if (!json.isObject())
        return failUser(invalid);
    const QJsonObject o = json.toObject();
    const QJsonValue url = o.value(QLatin1String("url"));
    const QJsonValue at = o.value(QLatin1String("at"));
    if (!url.isString() || !at.isDouble())
        return failUser(invalid);
    Screenshot shot{url.toString(), at.toDouble()};
    if (!path.match(shot.url).hasMatch() || !std::isfinite(shot.at) || shot.at < 0)
        return failUser(invalid);
    return shot;
}

Result<Snapshot::Controls> Snapshot::Controls::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return failUser(QStringLiteral("Invalid controls"));
    const QJsonObject o = json.toObject();
    Controls c;
    // A missing or non-boolean flag reads as false, so a control is offered only on an explicit
    // true.
    c.cancel = o.value(QLatin1String("cancel")).toBool(false);
    c.resume = o.value(QLatin1String("resume")).toBool(false);
    // A decision that cannot be read becomes none without failing the controls, so cancel and
    // resume keep their values.
    c.decision = decisionFrom(o.value(QLatin1String("decision")));
    return c;
}

Result<MarlComputerTaskSnapshot> MarlComputerTaskSnapshot::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return failUser(corrupt);
    const QJsonObject o = json.toObject();
    const QJsonValue taskId = o.value(QLatin1String("taskId"));
    const QJsonValue provider = o.value(QLatin1String("provider"));
    const QJsonValue status = o.value(QLatin1String("status"));
    const QJsonValue connected = o.value(QLatin1String("connected"));
    const QJsonValue needsReview = o.value(QLatin1String("needsReview"));
    const QJsonValue revision = o.value(QLatin1String("revision"));
    const QJsonValue items = o.value(QLatin1String("items"));
    const QJsonValue truncated = o.value(QLatin1String("truncated"));
    // A missing member is undefined and fails its type test, so all eight are required.
    if (!taskId.isString() || !provider.isString() || !status.isString() || !connected.isBool() || !needsReview.isBool()
        || !revision.isString() || !items.isArray() || !truncated.isBool())
        return failUser(corrupt);
    const auto s = statusFrom(status.toString());
    if (!s)
        return failUser(corrupt);
    MarlComputerTaskSnapshot snapshot;
    snapshot.taskId = taskId.toString();
    snapshot.provider = provider.toString();
    snapshot.status = *s;
    snapshot.connected = connected.toBool();
    snapshot.needsReview = needsReview.toBool();
    snapshot.revision = revision.toString();
    snapshot.truncated = truncated.toBool();
    // Items keep the order of the reply, which latest() relies on when it searches from the back.
    // One bad item rejects the snapshot instead of leaving a gap.
    for (const QJsonValue &entry : items.toArray()) {
        auto item = itemFrom(entry);
        if (!item)
            return failUser(corrupt);
        snapshot.items.append(std::move(*item));
    }
    if (!optionalString(o, QLatin1String("sessionId"), snapshot.sessionId))
        return failUser(corrupt);
    // Null counts as absent and leaves the field unset. Anything else goes through the lenient
    // wrapper, and no failure there is returned from this function.
    if (const QJsonValue shot = o.value(QLatin1String("screenshot")); !shot.isUndefined() && !shot.isNull())
        snapshot.screenshotField = Lenient<Screenshot>::decode(shot, &Screenshot::decode);
    if (const QJsonValue controls = o.value(QLatin1String("controls")); !controls.isUndefined() && !controls.isNull())
        snapshot.controlsField = Lenient<Controls>::decode(controls, &Controls::decode);
    return snapshot;
}

// Stops at the first broken rule and gives the same message for each, so the caller learns only
// that the snapshot cannot be used.
Result<> MarlComputerTaskSnapshot::validate(const MarlComputerTaskReference &reference) const
{
    static const QRegularExpression revisionPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    const auto failed = [] { return failUser(unverified); };
    // Both texts are compared exactly, so the same UUID in another letter case counts as a
    // different task.
    if (taskId != reference.taskId || provider != reference.provider)
        return failed();
    // Exactly 64 lower-case hexadecimal digits; upper case is refused.
    if (!revisionPattern.match(revision).hasMatch())
        return failed();
    if (items.size() > 32)
        return failed();
    // Item ids must be distinct within the snapshot. This pass covers all items before the next
    // one looks at their contents.
    QSet<QString> ids;
    for (const Item &item : items) {
        if (ids.contains(item.id))
            return failed();
        ids.insert(item.id);
    }
    for (const Item &item : items) {
        if (item.id.isEmpty() || text::exceedsGraphemes(item.id, 200))
            return failed();
        // The finite test is needed as well, because NaN < 0 is false. updatedAt() depends on it
        // when it rounds the time to an integer.
        if (!std::isfinite(item.at) || item.at < 0)
            return failed();
        // Text, command and label are limited in UTF-8 bytes, while the ids are limited in
        // grapheme clusters.
        if (utf8Size(item.text) > 2048 || (item.command && utf8Size(*item.command) > 2000)
            || (item.label && utf8Size(*item.label) > 160))
            return failed();
    }
    if (sessionId && text::exceedsGraphemes(*sessionId, 512))
        return failed();
    return {};
}

// Status::unknown counts as not finished, just like running.
bool MarlComputerTaskSnapshot::finished() const
{
    return status == Status::completed || status == Status::failed || status == Status::interrupted;
}

// Decides whether an action may be offered or sent for this snapshot. Only a running, connected
// task of provider "marl" with decoded controls qualifies; after that each kind of action has its
// own test.
bool MarlComputerTaskSnapshot::allows(const MarlComputerTaskAction &action) const
{
    // One to 128 printable ASCII characters without spaces. Only a decision carries an id, so the
    // other actions skip this test.
    static const QRegularExpression approvalPattern(QRegularExpression::anchoredPattern(QStringLiteral("[!-~]{1,128}")));
    if (provider != QLatin1String("marl") || status != Status::running || !connected)
        return false;
    const auto *decision = action.asDecision();
    if (decision && !approvalPattern.match(decision->id).hasMatch())
        return false;
    const auto c = controls();
    if (!c)
        return false;
    if (std::holds_alternative<MarlComputerTaskAction::Cancel>(action.kind))
        return c->cancel;
    // A pending decision blocks resuming, even when the service sets the resume flag: it has to be
    // answered first.
    if (std::holds_alternative<MarlComputerTaskAction::Resume>(action.kind))
        return c->resume && !c->decision;
    // From here on decision is dereferenced, so every other kind of action must have returned
    // above. The id must equal the pending one, which stops an answer meant for an earlier
    // approval from reaching a newer one.
    if (!c->decision || !needsReview || c->decision->approvalId != decision->id || !c->decision->choices)
        return false;
    return c->decision->choices->contains(rawValue(decision->choice));
}

std::optional<MarlComputerTaskSnapshot::Item> MarlComputerTaskSnapshot::latest() const
{
    // A finished task prefers its newest final output. With a final output "Done" followed by a
    // tool item "Closing", it gives "Done"; while the task still runs, the same items give
    // "Closing".
    if (finished()) {
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            if (it->kind == Item::Kind::output && it->final && !it->text.isEmpty())
                return *it;
        }
    }
    // Also the fallback for a finished task without such an output. Status items are passed over,
    // and an item without text still counts if it has a command.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->kind != Item::Kind::status && (!it->text.isEmpty() || (it->command && !it->command->isEmpty())))
            return *it;
    }
    return std::nullopt;
}

std::optional<QDateTime> MarlComputerTaskSnapshot::updatedAt() const
{
    if (items.isEmpty())
        return std::nullopt;
    // Takes the largest time instead of the last item's, so the result does not depend on the
    // order. A time of 1500.6 becomes 1501 milliseconds.
    double newest = items.first().at;
    for (const Item &item : items)
        newest = std::max(newest, item.at);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(newest)), Qt::UTC);
}

QString MarlComputerTaskSnapshot::displayLabel(const Item &item) const
{
    const bool generic = item.kind == Item::Kind::tool || item.kind == Item::Kind::command;
    // Tested before the item's own label, so another provider's tool and command labels are not
    // shown.
    if (provider != QLatin1String("marl") && generic)
        return QStringLiteral("Activity");
    if (item.label)
        return *item.label;
    QString kind = rawValue(item.kind);
    // Without a label the kind itself is shown: "output" becomes "Output".
    kind[0] = kind[0].toUpper();
    return kind;
}

QString MarlComputerTaskSnapshot::Item::displayText(const QString &provider) const
{
    if (provider != QLatin1String("marl") && (kind == Kind::tool || kind == Kind::command)) {
        // An absent status equals neither text, so the final flag decides then, as it does for any
        // other status: "running" with final set still reads "Step completed."
        if (status == QLatin1String("failed"))
            return QStringLiteral("A step failed.");
        if (status == QLatin1String("completed"))
            return QStringLiteral("Step completed.");
        return final ? QStringLiteral("Step completed.") : QStringLiteral("Working on the task\u2026");
    }
    return text;
}

} // namespace marl
