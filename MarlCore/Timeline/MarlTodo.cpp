#include "Timeline/MarlTodo.h"

#include "Runtime/Text.h"
#include "Timeline/TimelineTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace marl {

namespace {

template<typename E, size_t N>
std::optional<E> lookup(const QString &raw, const std::pair<E, const char *> (&table)[N])
{
    for (const auto &[value, text] : table) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

template<typename E, size_t N>
QString name(E value, const std::pair<E, const char *> (&table)[N])
{
    for (const auto &[v, text] : table) {
        if (v == value)
            return QString::fromLatin1(text);
    }
    return {};
}

constexpr std::pair<MarlTodo::Status, const char *> statusTable[] = {
    {MarlTodo::Status::preparing, "preparing"}, {MarlTodo::Status::ready, "ready"},
    {MarlTodo::Status::running, "running"},     {MarlTodo::Status::done, "done"},
    {MarlTodo::Status::failed, "failed"},       {MarlTodo::Status::stopped, "stopped"},
    {MarlTodo::Status::dismissed, "dismissed"},
};
constexpr std::pair<MarlTodo::Kind, const char *> kindTable[] = {
    {MarlTodo::Kind::email, "email"},
    {MarlTodo::Kind::macTask, "mac_task"},
};
constexpr std::pair<MarlTodo::Executor, const char *> executorTable[] = {
    {MarlTodo::Executor::marl, "marl"},
    {MarlTodo::Executor::claude, "claude"},
    {MarlTodo::Executor::codex, "codex"},
};
constexpr std::pair<MarlTodo::Resolved, const char *> resolvedTable[] = {
    {MarlTodo::Resolved::done, "done"},
    {MarlTodo::Resolved::dismissed, "dismissed"},
};

// A member of another type than expected counts as absent.
std::optional<QString> stringMember(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<bool> boolMember(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<MarlTodo::Change> decodeChange(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!stringMember(o, "id"))
        return std::nullopt;
    const auto source = stringMember(o, "source");
    if (!source
        || (*source != QLatin1String("person") && *source != QLatin1String("hey_marl")
            && *source != QLatin1String("conversation")))
        return std::nullopt;
    MarlTodo::Change change{*source, std::nullopt, boolMember(o, "undoable").value_or(false)};
    if (const auto resolved = stringMember(o, "resolved"))
        change.resolved = fromRaw<MarlTodo::Resolved>(*resolved);
    return change;
}

std::optional<QString> readableTime(const QJsonObject &o, const char *key)
{
    const auto text = stringMember(o, key);
    if (!text || !TimelineTime::date(*text))
        return std::nullopt;
    return text;
}

QString normalisedTitle(const QString &title)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString key = title.toLower();
    key.replace(separators, QStringLiteral(" "));
    return key.trimmed();
}

QString todoKey(const MarlTodo &todo)
{
    return rawValue(todo.kind) + QLatin1Char(':') + normalisedTitle(todo.title);
}

} // namespace

QString rawValue(MarlTodo::Status value) { return name(value, statusTable); }
QString rawValue(MarlTodo::Kind value) { return name(value, kindTable); }
QString rawValue(MarlTodo::Executor value) { return name(value, executorTable); }
QString rawValue(MarlTodo::Resolved value) { return name(value, resolvedTable); }

template<>
std::optional<MarlTodo::Status> fromRaw<MarlTodo::Status>(const QString &raw) { return lookup(raw, statusTable); }
template<>
std::optional<MarlTodo::Kind> fromRaw<MarlTodo::Kind>(const QString &raw) { return lookup(raw, kindTable); }
template<>
std::optional<MarlTodo::Executor> fromRaw<MarlTodo::Executor>(const QString &raw) { return lookup(raw, executorTable); }
template<>
std::optional<MarlTodo::Resolved> fromRaw<MarlTodo::Resolved>(const QString &raw) { return lookup(raw, resolvedTable); }

std::optional<MarlTodo> MarlTodo::decode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    MarlTodo t;

    const auto id = stringMember(o, "id");
    if (!id || id->isEmpty() || text::exceedsGraphemes(*id, 128))
        return std::nullopt;
    t.id = *id;

    static const QRegularExpression dayPattern(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const auto day = stringMember(o, "day");
    if (!day || !dayPattern.match(*day).hasMatch())
        return std::nullopt;
    t.day = *day;

    const auto activityId = stringMember(o, "activityId");
    const auto title = stringMember(o, "title");
    const auto evidence = stringMember(o, "evidence");
    const auto status = stringMember(o, "status");
    const auto updatedAt = stringMember(o, "updatedAt");
    const auto kind = stringMember(o, "kind");
    if (!activityId || !title || !evidence || !status || !updatedAt || !kind)
        return std::nullopt;
    t.activityId = *activityId;
    t.title = text::trimmed(*title);
    if (t.title.isEmpty())
        return std::nullopt;
    t.evidence = *evidence;
    t.updatedAt = *updatedAt;
    const auto statusValue = fromRaw<Status>(*status);
    const auto kindValue = fromRaw<Kind>(*kind);
    if (!statusValue || !kindValue)
        return std::nullopt;
    t.status = *statusValue;
    t.kind = *kindValue;
    if (boolMember(o, "dismissed").value_or(false))
        return std::nullopt;

    t.lastChange = decodeChange(o.value(QLatin1String("lastChange")));
    if (t.status == Status::dismissed && !(t.lastChange && t.lastChange->resolved == Resolved::dismissed))
        return std::nullopt;

    const QJsonValue planValue = o.value(QLatin1String("plan"));
    if (!planValue.isObject())
        return std::nullopt;
    const QJsonObject plan = planValue.toObject();
    if (t.kind == Kind::macTask) {
        const auto provider = stringMember(plan, "provider");
        const auto instruction = stringMember(plan, "instruction");
        if (!provider || (*provider != QLatin1String("claude") && *provider != QLatin1String("codex")) || !instruction)
            return std::nullopt;
        t.planReady = !text::trimmed(*instruction).isEmpty();
    } else {
        const QJsonValue to = plan.value(QLatin1String("to"));
        if (!to.isArray() || !stringMember(plan, "subject") || !stringMember(plan, "body"))
            return std::nullopt;
        t.planReady = !to.toArray().isEmpty();
    }

    t.uncertain = boolMember(o, "uncertain").value_or(false);

    if (t.kind == Kind::macTask) {
        const QJsonValue steps = o.value(QLatin1String("steps"));
        if (steps.isArray()) {
            for (const QJsonValue &element : steps.toArray()) {
                if (!element.isObject())
                    continue;
                const QJsonObject s = element.toObject();
                const auto label = stringMember(s, "label");
                const auto state = stringMember(s, "state");
                if (!label || !state)
                    continue;
                t.steps.append({*label, stringMember(s, "object"), *state});
            }
        }
        const QJsonValue approval = o.value(QLatin1String("pendingApproval"));
        if (approval.isObject())
            t.pendingApproval = !text::trimmed(stringMember(approval.toObject(), "summary").value_or(QString())).isEmpty();
        if (const auto executor = stringMember(o, "executor"))
            t.executor = fromRaw<Executor>(*executor);
        t.startedAt = readableTime(o, "startedAt");
        t.finishedAt = readableTime(o, "finishedAt");
    }
    return t;
}

std::optional<QList<MarlTodo>> MarlTodo::decodeList(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue list = doc.object().value(QLatin1String("data"));
    if (!list.isArray())
        return std::nullopt;
    QList<MarlTodo> out;
    for (const QJsonValue &element : list.toArray()) {
        if (auto todo = decode(element))
            out.append(std::move(*todo));
    }
    return out;
}

std::optional<MarlTodo> MarlTodo::decodeOne(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    if (!doc.object().contains(QLatin1String("data")))
        return std::nullopt;
    return decode(doc.object().value(QLatin1String("data")));
}

bool MarlTodo::canStop() const
{
    return status == Status::running && kind == Kind::macTask && executor == Executor::marl;
}

bool MarlTodo::startsOnTap() const
{
    return (status == Status::ready || status == Status::failed || status == Status::stopped) && !uncertain && planReady;
}

std::optional<QString> MarlTodo::rowTag() const
{
    if (!lastChange)
        return std::nullopt;
    if (lastChange->resolved == Resolved::done)
        return QStringLiteral("You did this");
    if (lastChange->resolved == Resolved::dismissed)
        return QStringLiteral("Called off");
    if (lastChange->source == QLatin1String("conversation"))
        return QStringLiteral("Updated from conversation");
    return std::nullopt;
}

QString MarlTodo::statusLine() const
{
    switch (status) {
    case Status::preparing:
        return QStringLiteral("Marl is getting this ready");
    case Status::ready:
        return QStringLiteral("Marl can do this");
    case Status::running:
        if (kind == Kind::email)
            return QStringLiteral("Sending\u2026");
        if (executor == Executor::marl)
            return QStringLiteral("Marl is working on this\u2026");
        return QStringLiteral("Working on your computer\u2026");
    case Status::done:
        return QStringLiteral("Done");
    case Status::failed:
        return uncertain ? QStringLiteral("Check if this happened") : QStringLiteral("Didn\u2019t finish");
    case Status::stopped:
        return QStringLiteral("Stopped");
    case Status::dismissed:
        return QStringLiteral("Called off");
    }
    return {};
}

std::optional<double> MarlTodo::elapsed(const QDateTime &now) const
{
    const auto start = TimelineTime::date(startedAt);
    if (!start)
        return std::nullopt;
    QDateTime end = now;
    if (status == Status::done || status == Status::failed || status == Status::stopped) {
        if (const auto finished = TimelineTime::date(finishedAt))
            end = *finished;
        else if (const auto updated = TimelineTime::date(updatedAt))
            end = *updated;
    }
    const double seconds = double(start->msecsTo(end)) / 1000.0;
    return seconds < 0 ? 0.0 : seconds;
}

std::optional<MarlTodo::LiveNote> MarlTodo::liveNote(const QDateTime &now) const
{
    if (kind != Kind::macTask || status != Status::running)
        return std::nullopt;
    if (pendingApproval)
        return LiveNote{QStringLiteral("Needs your input"), std::nullopt, true};
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (it->state != QLatin1String("running") && it->state != QLatin1String("waiting"))
            continue;
        LiveNote note{it->label, std::nullopt, false};
        if (it->object)
            note.text += QLatin1Char(' ') + *it->object;
        if (const auto seconds = elapsed(now))
            note.clock = formatClock(*seconds);
        return note;
    }
    return std::nullopt;
}

QString MarlTodo::note(const QDateTime &now, const std::optional<QString> &error) const
{
    if (error)
        return *error;
    if (liveNote(now))
        return {};
    if (const auto tag = rowTag())
        return *tag;
    if (status == Status::running || status == Status::failed || status == Status::stopped)
        return statusLine();
    if (status == Status::done) {
        if (const auto seconds = elapsed(now))
            return QStringLiteral("Done \u00B7 ") + formatDuration(*seconds);
    }
    return {};
}

namespace {

// Whole seconds clamped into what the texts can show.
qint64 clampedSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    if (seconds > 9.0e15)
        return qint64(9.0e15);
    return qint64(seconds);
}

} // namespace

QString MarlTodo::formatClock(double seconds)
{
    const qint64 total = clampedSeconds(std::trunc(seconds));
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", total / 60, total % 60);
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
}

QString MarlTodo::formatDuration(double seconds)
{
    const qint64 total = clampedSeconds(std::round(seconds));
    if (total < 60)
        return QString::number(total) + QLatin1Char('s');
    if (total < 3600) {
        const qint64 rest = total % 60;
        return rest ? QStringLiteral("%1m %2s").arg(total / 60).arg(rest) : QStringLiteral("%1m").arg(total / 60);
    }
    const qint64 minutes = (total / 60) % 60;
    return minutes ? QStringLiteral("%1h %2m").arg(total / 3600).arg(minutes) : QStringLiteral("%1h").arg(total / 3600);
}

QList<MarlTodo> MarlTodo::orphans(const QList<MarlTodo> &todos, const QSet<QString> &shown,
                                  const QSet<QString> &archived, bool loaded)
{
    if (!loaded)
        return {};
    QSet<QString> attachedKeys;
    for (const auto &t : todos) {
        if (t.status != Status::preparing && shown.contains(t.activityId))
            attachedKeys.insert(todoKey(t));
    }
    QList<MarlTodo> out;
    for (const auto &t : todos) {
        if (t.status == Status::preparing || shown.contains(t.activityId) || archived.contains(t.activityId))
            continue;
        if (!attachedKeys.contains(todoKey(t)))
            out.append(t);
    }
    return out;
}

QList<MarlTodo> MarlTodo::noteTodos(const QList<MarlTodo> &todos)
{
    QList<MarlTodo> out;
    for (const auto &t : todos) {
        if (!text::trimmed(t.evidence).isEmpty() && t.status != Status::preparing && t.status != Status::dismissed)
            out.append(t);
    }
    return out;
}

} // namespace marl
