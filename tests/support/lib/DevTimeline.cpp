/*
 * Answers timeline requests from built-in sample data, with the few changes a client can make kept
 * in memory. One entry point matches the method and path, builds the asked-for day anew from fixed
 * samples, then lays the remembered changes over it: archived activities, review times and to-do
 * runs or stops. Samples exist for today and, for activities and logs, yesterday, as the clock and
 * the request's time zone define those days. Reading the activities stores the zone that later
 * to-do and log requests use, so a client reads the activities first. Times come from one
 * replaceable clock, so a test that controls it controls both the sample day and the progress of a
 * review.
 */
#include "DevTimeline.h"

#include <QJsonValue>

namespace marl {

namespace {

// Whole seconds in UTC with a trailing Z; milliseconds are dropped, so two changes within one
// second get equal stamps.
QString iso(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QJsonArray strings(std::initializer_list<const char *> list)
{
    QJsonArray out;
    for (const char *s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

// Successful replies carry their payload under "data", while an error reply has "error" in its
// place.
QJsonObject envelope(const QJsonValue &data)
{
    return QJsonObject{{QStringLiteral("data"), data}};
}

DevTimeline::Reply notFound()
{
    return {404, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("not_found")},
                                                                   {QStringLiteral("message"), QStringLiteral("Not found.")}}}}};
}

} // namespace

// The start moment is read once and kept, because samples dated relative to it must stay put while
// the clock moves on. The parameter hides the method of the same name and has already been moved
// from, hence the explicit this.
DevTimeline::DevTimeline(std::function<QDateTime()> now) : m_now(std::move(now))
{
    m_origin = this->now();
}

// An empty clock function means the system clock.
QDateTime DevTimeline::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

// The parameter name is passed in because the routes differ: activities send "timezone", the notes
// route sends "tz". A missing or unknown zone id makes an invalid QTimeZone, and the day is then
// read in UTC.
QTimeZone DevTimeline::zoneOf(const QMap<QString, QString> &query, const char *key) const
{
    const QTimeZone zone(query.value(QString::fromLatin1(key)).toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

// The moment is moved into the zone before its date is taken: 23:30 UTC is already the next day in
// a zone two hours ahead. The result has the yyyy-MM-dd form that requests use for days, so the
// two can be compared as strings.
QString DevTimeline::today(const QTimeZone &zone) const
{
    return now().toTimeZone(zone).date().toString(Qt::ISODate);
}

// Steps back one calendar date, not 24 hours, so a day made longer or shorter by a clock change
// still gives the right date.
QString DevTimeline::yesterday(const QTimeZone &zone) const
{
    return now().toTimeZone(zone).date().addDays(-1).toString(Qt::ISODate);
}

// Takes a wall-clock time in the zone and returns it in UTC: 09:02 in a zone two hours ahead
// becomes 07:02Z. Sample events therefore keep their local hour in whatever zone the client asks
// for.
QString DevTimeline::at(const QString &day, const QTimeZone &zone, int hour, int minute) const
{
    const QDate date = QDate::fromString(day, Qt::ISODate);
    return iso(QDateTime(date, QTime(hour, minute), zone));
}

// The samples follow the clock: when midnight passes in the zone, the same entries with the same
// ids belong to the new date. Days other than today and yesterday give an empty array. The ids
// must match those the to-dos name in "activityId" and those stored as archived.
QJsonArray DevTimeline::activities(const QString &day, const QTimeZone &zone) const
{
    const auto t = [&](int h, int m) { return at(day, zone, h, m); };
    QJsonArray out;
    if (day == today(zone)) {
        // The full case: a note with a summary, points, decisions and open questions, plus two
        // pieces of evidence. The second text has spaces around it, which are sent as they stand.
        out.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("a-standup")},
            {QStringLiteral("headline"), QStringLiteral("Morning stand-up with the design team")},
            {QStringLiteral("icon"), QStringLiteral("meeting")},
            {QStringLiteral("firstHeardAt"), t(9, 2)},
            {QStringLiteral("lastHeardAt"), t(9, 31)},
            {QStringLiteral("participants"), strings({"Priya", "Tom", "Ana"})},
            {QStringLiteral("details"), strings({"Release moved to Thursday"})},
            {QStringLiteral("note"),
             QJsonObject{{QStringLiteral("summary"),
                          QStringLiteral("The team agreed to move the release to Thursday so the new onboarding "
                                         "screens can get one more round of review.")},
                         {QStringLiteral("points"), strings({"Onboarding copy still needs a pass from Ana",
                                                             "QA found two layout bugs on small windows"})},
                         {QStringLiteral("decisions"), strings({"Ship on Thursday instead of Tuesday"})},
                         {QStringLiteral("open"), strings({"Who writes the release notes?"})}}},
            {QStringLiteral("evidence"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")},
                                    {QStringLiteral("at"), t(9, 4)},
                                    {QStringLiteral("text"), QStringLiteral("Let's give the onboarding one more day.")}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("e2")},
                                    {QStringLiteral("at"), t(9, 20)},
                                    {QStringLiteral("text"), QStringLiteral("  Thursday works for QA.  ")}}}},
        });
        // Has no note but a next step. The blank participant, detail and evidence text are sent
        // untrimmed, so a client meets entries with nothing to show.
        out.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("a-landlord")},
            {QStringLiteral("headline"), QStringLiteral("Call with the landlord about the lease")},
            {QStringLiteral("icon"), QStringLiteral("call")},
            {QStringLiteral("firstHeardAt"), t(10, 40)},
            {QStringLiteral("lastHeardAt"), t(10, 58)},
            {QStringLiteral("participants"), strings({"Sam", " "})},
            {QStringLiteral("details"), strings({"The rent stays the same for another year",
                                                 "  ", "The heating gets serviced in October",
                                                 "A new parking spot opens in spring"})},
            {QStringLiteral("nextStep"), QJsonObject{{QStringLiteral("text"), QStringLiteral("Send the signed lease back")},
                                                     {QStringLiteral("dueLabel"), QStringLiteral("Due Friday")}}},
            {QStringLiteral("evidence"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("e3")},
                                                                {QStringLiteral("at"), t(10, 41)},
                                                                {QStringLiteral("text"), QStringLiteral("  ")}}}},
        });
        // The sparse case: an empty details array, a note that is present but null, and no
        // evidence key at all.
        out.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("a-coffee")},
            {QStringLiteral("headline"), QStringLiteral("Coffee with Jordan")},
            {QStringLiteral("icon"), QStringLiteral("coffee")},
            {QStringLiteral("firstHeardAt"), t(15, 10)},
            {QStringLiteral("lastHeardAt"), t(15, 22)},
            {QStringLiteral("participants"), strings({"Jordan"})},
            {QStringLiteral("details"), QJsonArray()},
            {QStringLiteral("note"), QJsonValue::Null},
        });
    } else if (day == yesterday(zone)) {
        // A note with a summary alone, without the lists the stand-up's note has.
        out.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("a-review")},
            {QStringLiteral("headline"), QStringLiteral("Quarterly planning review")},
            {QStringLiteral("icon"), QStringLiteral("meeting")},
            {QStringLiteral("firstHeardAt"), t(14, 0)},
            {QStringLiteral("lastHeardAt"), t(15, 5)},
            {QStringLiteral("participants"), strings({"Priya", "Lee"})},
            {QStringLiteral("details"), strings({"Two hires planned for the second half"})},
            {QStringLiteral("note"), QJsonObject{{QStringLiteral("summary"), QStringLiteral("Planning for the next quarter.")}}},
        });
    }
    return out;
}

// Lays a remembered run or stop over a to-do. The to-do is taken by value, and one without a
// stored change comes back as it was. Changes are looked up by id alone, not by day, so they still
// apply when the samples move to the next date.
QJsonObject DevTimeline::applyTodoState(QJsonObject todo) const
{
    const auto it = m_todoStates.constFind(todo.value(QStringLiteral("id")).toString());
    if (it == m_todoStates.constEnd())
        return todo;
    todo.insert(QStringLiteral("status"), it->status);
    todo.insert(QStringLiteral("updatedAt"), iso(it->updatedAt));
    // The email sample starts without an executor and gains one here once it has been run or
    // stopped.
    todo.insert(QStringLiteral("executor"), QStringLiteral("marl"));
    // Without a stored start the sample's own one stays, which is how a sample already running
    // keeps its start when it is stopped.
    if (it->startedAt)
        todo.insert(QStringLiteral("startedAt"), iso(*it->startedAt));
    // Removing the key matters when a finished to-do runs again: "t-table" has a finish time in
    // the samples and would otherwise show as running and finished at once.
    if (it->finishedAt)
        todo.insert(QStringLiteral("finishedAt"), iso(*it->finishedAt));
    else
        todo.remove(QStringLiteral("finishedAt"));
    // Replaces steps the sample may have, so a started to-do has one step in progress whatever it
    // showed before.
    if (it->status == QLatin1String("running")) {
        todo.insert(QStringLiteral("steps"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Opening")},
                                                                    {QStringLiteral("object"), QStringLiteral("the notes app")},
                                                                    {QStringLiteral("state"), QStringLiteral("running")}}});
    }
    return todo;
}

// Builds today's to-dos, one or more for each status a client has to show, and an empty array for
// other days. Each passes through two layers in order: the settled state, then the changes made by
// run and stop requests.
QJsonArray DevTimeline::todos(const QString &day, const QTimeZone &zone) const
{
    const auto t = [&](int h, int m) { return at(day, zone, h, m); };
    // Shared shape of the computer tasks. An empty activity id marks a to-do that belongs to no
    // conversation; callers add start times, steps or approvals to the returned object.
    const auto task = [&](const char *id, const char *activity, const char *title, const char *status) {
        return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("day"), day},
                           {QStringLiteral("activityId"), QString::fromLatin1(activity)},
                           {QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("evidence"), QStringLiteral("Asked for in the conversation.")},
                           {QStringLiteral("status"), QString::fromLatin1(status)},
                           {QStringLiteral("updatedAt"), t(11, 0)},
                           {QStringLiteral("kind"), QStringLiteral("mac_task")},
                           {QStringLiteral("executor"), QStringLiteral("marl")},
                           {QStringLiteral("plan"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("claude")},
                                                                {QStringLiteral("instruction"), QStringLiteral("Do it on this computer.")}}}};
    };
    QJsonArray out;
    if (day == today(zone)) {
        out.append(task("t-checklist", "a-standup", "Draft the release checklist", "ready"));
        QJsonObject running = task("t-deck", "a-standup", "Update the onboarding slides", "running");
        // Running since shortly before the service started, so its clock moves on as time passes.
        running.insert(QStringLiteral("startedAt"), iso(m_origin.addSecs(-95)));
        // Five seconds before the service started, so the last update falls after the start at 95
        // seconds before.
        running.insert(QStringLiteral("updatedAt"), iso(m_origin.addSecs(-5)));
        running.insert(QStringLiteral("steps"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Editing")},
                                                                       {QStringLiteral("object"), QStringLiteral("slide 4")},
                                                                       {QStringLiteral("state"), QStringLiteral("running")}}});
        out.append(running);
        // Written out instead of using the helper, because an email has recipients, subject and
        // body in its plan and names no executor. Its evidence is an empty string.
        out.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("t-email")},
                               {QStringLiteral("day"), day},
                               {QStringLiteral("activityId"), QStringLiteral("a-landlord")},
                               {QStringLiteral("title"), QStringLiteral("Email Sam the signed lease")},
                               {QStringLiteral("evidence"), QString()},
                               {QStringLiteral("status"), QStringLiteral("ready")},
                               {QStringLiteral("updatedAt"), t(11, 0)},
                               {QStringLiteral("kind"), QStringLiteral("email")},
                               {QStringLiteral("plan"), QJsonObject{{QStringLiteral("to"), strings({"sam@example.com"})},
                                                                    {QStringLiteral("subject"), QStringLiteral("Lease")},
                                                                    {QStringLiteral("body"), QStringLiteral("Attached.")}}}});
        out.append(task("t-pdf", "a-landlord", "Find the lease PDF in Downloads", "failed"));
        QJsonObject done = task("t-table", "a-coffee", "Book a table for Friday", "done");
        done.insert(QStringLiteral("startedAt"), t(15, 30));
        // The helper returns text with minute precision, so it is parsed back to add seconds. From
        // 15:30:00 to 15:32:05 the task took 125 seconds, a duration that is not a whole number of
        // minutes.
        done.insert(QStringLiteral("finishedAt"), iso(QDateTime::fromString(t(15, 32), Qt::ISODate).addSecs(5)));
        out.append(done);
        out.append(task("t-playlist", "a-coffee", "Make the playlist Jordan asked for", "stopped"));
        out.append(task("t-backup", "", "Back up the photos folder", "ready"));
        // Still has the status "running" while it waits for an approval; the pending approval is
        // what tells it from a plain run.
        QJsonObject approval = task("t-invoice", "", "Pay the electricity invoice", "running");
        approval.insert(QStringLiteral("startedAt"), iso(m_origin.addSecs(-300)));
        approval.insert(QStringLiteral("pendingApproval"), QJsonObject{{QStringLiteral("summary"), QStringLiteral("Confirm the payment")}});
        out.append(approval);
        QJsonObject yours = task("t-plants", "", "Water the plants", "ready");
        // A resolved change beside a status that is still "ready": the two are separate fields and
        // need not agree.
        yours.insert(QStringLiteral("lastChange"), QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                                                               {QStringLiteral("source"), QStringLiteral("person")},
                                                               {QStringLiteral("resolved"), QStringLiteral("done")}});
        out.append(yours);
        QJsonObject preparing = task("t-trip", "a-coffee", "Plan the weekend trip", "preparing");
        preparing.insert(QStringLiteral("lastChange"), QJsonObject{{QStringLiteral("id"), QStringLiteral("c2")},
                                                                   {QStringLiteral("source"), QStringLiteral("conversation")}});
        out.append(preparing);
        QJsonObject calledOff = task("t-call", "", "Call the bank about the card", "dismissed");
        calledOff.insert(QStringLiteral("lastChange"), QJsonObject{{QStringLiteral("id"), QStringLiteral("c3")},
                                                                   {QStringLiteral("source"), QStringLiteral("hey_marl")},
                                                                   {QStringLiteral("resolved"), QStringLiteral("dismissed")}});
        out.append(calledOff);
    }
    QJsonArray applied;
    for (const QJsonValue &v : out) {
        QJsonObject todo = v.toObject();
        // Settling turns "t-deck", "t-invoice" and "t-trip" into ready to-dos and drops the steps
        // and approval that go with work in progress. It has to come before the stored changes:
        // the other way round, a to-do the client has just started would be reset to ready.
        if (const QString status = todo.value(u"status").toString();
            m_settled && (status == QLatin1String("running") || status == QLatin1String("preparing"))) {
            todo.insert(QStringLiteral("status"), QStringLiteral("ready"));
            todo.remove(QStringLiteral("steps"));
            todo.remove(QStringLiteral("pendingApproval"));
        }
        applied.append(applyTodoState(todo));
    }
    return applied;
}

// Both lists are present on days without samples, only empty. Food and workouts use snake_case
// keys, unlike the activities and to-dos.
QJsonObject DevTimeline::logs(const QString &day, const QTimeZone &zone) const
{
    const auto t = [&](int h, int m) { return at(day, zone, h, m); };
    // Nutrients are JSON values, not numbers, so one can be null for unknown, which differs from
    // 0. An unsettled item gets the status "provisional"; a settled one has no status key.
    const auto food = [&](const char *id, const char *request, const char *name, QJsonValue kcal, QJsonValue protein,
                          QJsonValue carbs, QJsonValue fat, int h, int m, bool settled) {
        QJsonObject item{{QStringLiteral("id"), QString::fromLatin1(id)},
                         {QStringLiteral("request_id"), QString::fromLatin1(request)},
                         {QStringLiteral("name"), QString::fromUtf8(name)},
                         {QStringLiteral("kcal"), kcal},
                         {QStringLiteral("protein_g"), protein},
                         {QStringLiteral("carbs_g"), carbs},
                         {QStringLiteral("fat_g"), fat},
                         {QStringLiteral("eaten_at"), t(h, m)},
                         {QStringLiteral("created_at"), t(h, m)},
                         {QStringLiteral("estimated"), false}};
        if (!settled)
            item.insert(QStringLiteral("status"), QStringLiteral("provisional"));
        return item;
    };
    const auto workout = [&](const QString &id, const char *exercise, int h, int m, QJsonValue sets, QJsonValue reps) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("exercise"), QString::fromUtf8(exercise)},
                           {QStringLiteral("type"), QStringLiteral("strength")},
                           {QStringLiteral("done_at"), t(h, m)},
                           {QStringLiteral("created_at"), t(h, m)},
                           {QStringLiteral("sets"), sets},
                           {QStringLiteral("reps"), reps}};
    };
    QJsonArray items;
    QJsonArray workouts;
    if (day == today(zone)) {
        items.append(food("f-oats", "r-breakfast", "Oatmeal with blueberries", 320, 9.5, 54.25, 6, 8, 15, true));
        // Long fractions and a null fat value, passed on without rounding. The salad and the water
        // below share one request id, as two items logged together.
        items.append(food("f-salad", "r-lunch", "Chicken salad", 1234.5, 12.3456, 30, QJsonValue(), 12, 30, true));
        items.append(food("f-water", "r-lunch", "Sparkling water", 0, 0, 0, 0, 12, 30, false));
        // A cardio entry is measured in seconds and meters and has no sets or reps, so it does not
        // go through the strength helper.
        QJsonObject run{{QStringLiteral("id"), QStringLiteral("w-run")},
                        {QStringLiteral("exercise"), QStringLiteral("Run")},
                        {QStringLiteral("type"), QStringLiteral("cardio")},
                        {QStringLiteral("done_at"), t(7, 5)},
                        {QStringLiteral("created_at"), t(7, 5)},
                        {QStringLiteral("seconds"), 1800},
                        {QStringLiteral("meters"), 5000}};
        workouts.append(run);
        const char *names[] = {"Squats", "Lunges", "Push-ups", "Plank", "Deadlifts", "Rows"};
        // Five minutes apart, from 17:30 to 17:55. A seventh entry would ask for minute 60, which
        // is not a valid QTime, so a longer list needs another spacing.
        for (int i = 0; i < 6; ++i)
            workouts.append(workout(QStringLiteral("w-%1").arg(i), names[i], 17, 30 + i * 5, 3, 10));
    } else if (day == yesterday(zone)) {
        items.append(food("f-soup", "r-dinner", "Tomato soup", 240, 6, 30, 9, 19, 10, true));
    }
    return QJsonObject{{QStringLiteral("food"), QJsonObject{{QStringLiteral("items"), items}}},
                       {QStringLiteral("workouts"), workouts}};
}

// Paths come without a leading slash, such as "timeline/activities". An empty result means that no
// route here matched, which is different from a 404 reply, where the route matched but the to-do
// does not exist.
std::optional<DevTimeline::Reply> DevTimeline::handle(const QString &method, const QString &path,
                                                      const QMap<QString, QString> &query, const QJsonObject &body)
{
    const QString day = query.value(QStringLiteral("day"));
    if (method == QLatin1String("GET") && path == QLatin1String("timeline/activities")) {
        const QTimeZone zone = zoneOf(query, "timezone");
        // Kept for the to-do and log routes and for run and stop, which decide what "today" is
        // with it. After a read in a zone nine hours ahead, those requests follow that zone's date
        // as well.
        m_lastZone = zone;
        QJsonArray shown;
        QJsonArray archived;
        // Archived activities move to a list of their own instead of disappearing, so a client can
        // still show and restore them.
        for (const QJsonValue &a : activities(day, zone)) {
            if (m_archived.contains(a.toObject().value(QStringLiteral("id")).toString()))
                archived.append(a);
            else
                shown.append(a);
        }
        QJsonObject data{{QStringLiteral("activities"), shown}, {QStringLiteral("archivedActivities"), archived}};
        const auto reviewed = m_reviewedAt.constFind(day);
        // A review writes for a few seconds, then the day reads as reviewed.
        const bool writing = reviewed != m_reviewedAt.constEnd() && reviewed->secsTo(now()) < 6;
        data.insert(QStringLiteral("refreshing"), writing);
        // Left out while writing, even if the day was reviewed before, since a new request
        // replaces the earlier time. The value is when the review was asked for, not when the
        // writing ended.
        if (reviewed != m_reviewedAt.constEnd() && !writing)
            data.insert(QStringLiteral("reviewedAt"), iso(*reviewed));
        return Reply{200, envelope(data)};
    }
    if (method == QLatin1String("GET") && path == QLatin1String("todos")) {
        // To-do and log requests name no zone: the day is read in the zone of the last day read.
        return Reply{200, envelope(todos(day, m_lastZone))};
    }
    if (method == QLatin1String("GET") && path == QLatin1String("logs/day"))
        return Reply{200, envelope(logs(day, m_lastZone))};
    if (method == QLatin1String("GET") && path == QLatin1String("intents/notes/activity")) {
        const QTimeZone zone = zoneOf(query, "tz");
        const QString from = query.value(QStringLiteral("from"));
        const QString to = query.value(QStringLiteral("to"));
        QJsonArray days;
        // ISO dates sort as text in calendar order, so string comparison is enough, with both ends
        // included. A missing "from" is empty and sets no lower limit, while a missing "to" is
        // empty and lets no day through. Yesterday comes first to keep the days ascending.
        for (const QString &d : {yesterday(zone), today(zone)}) {
            if (d >= from && d <= to)
                days.append(d);
        }
        return Reply{200, envelope(QJsonObject{{QStringLiteral("days"), days}})};
    }
    // The day comes from the body here, not from the query. Asking again for the same day restarts
    // its six seconds, and each request is counted.
    if (method == QLatin1String("POST") && path == QLatin1String("timeline/review")) {
        ++m_reviews;
        m_reviewedAt.insert(body.value(QStringLiteral("day")).toString(), now());
        return Reply{200, envelope(QJsonObject{{QStringLiteral("status"), QStringLiteral("queued")}})};
    }
    // "timeline/activities/a-coffee/archive" splits into four parts with the id third. The size is
    // tested before any part is read, because an index past the end of the list is not allowed.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (method == QLatin1String("PATCH") && parts.size() == 4 && parts[0] == QLatin1String("timeline")
        && parts[1] == QLatin1String("activities") && parts[3] == QLatin1String("archive")) {
        // One route does both: true archives, and false or a missing value restores. Repeating a
        // request changes nothing, and the id is not checked against the samples.
        const bool archive = body.value(QStringLiteral("archived")).toBool();
        if (archive)
            m_archived.insert(parts[2]);
        else
            m_archived.remove(parts[2]);
        return Reply{200, envelope(QJsonObject{{QStringLiteral("activityId"), parts[2]},
                                               {QStringLiteral("archived"), archive}})};
    }
    // Run and stop work on today's to-dos in the last zone read. The current status is not
    // checked, so a finished to-do can run again and a ready one can be stopped; an id that is not
    // among them gets the 404.
    if (method == QLatin1String("POST") && parts.size() == 3 && parts[0] == QLatin1String("todos")
        && (parts[2] == QLatin1String("run") || parts[2] == QLatin1String("stop"))) {
        const QString id = parts[1];
        const QString todayKey = today(m_lastZone);
        for (const QJsonValue &v : todos(todayKey, m_lastZone)) {
            if (v.toObject().value(QStringLiteral("id")).toString() != id)
                continue;
            const QDateTime current = now();
            TodoState state;
            state.updatedAt = current;
            if (parts[2] == QLatin1String("run")) {
                // Recorded only after the id was found, in order of arrival and with repeats, so
                // unknown ids leave no trace.
                m_runs.append(id);
                state.status = QStringLiteral("running");
                state.startedAt = current;
            } else {
                m_stops.append(id);
                state.status = QStringLiteral("stopped");
                // Carries over the start of an earlier run. If there was none, the lookup gives a
                // default state without a start, and the sample's own start remains: a stopped
                // "t-deck" still starts 95 seconds before the service did.
                state.startedAt = m_todoStates.value(id).startedAt;
                state.finishedAt = current;
            }
            // Must be stored before the reply is built, because the overlay reads the change from
            // this table. The new entry replaces the earlier one as a whole, so a fresh run has no
            // finish time left.
            m_todoStates.insert(id, state);
            return Reply{200, envelope(applyTodoState(v.toObject()))};
        }
        return notFound();
    }
    return std::nullopt;
}

} // namespace marl
