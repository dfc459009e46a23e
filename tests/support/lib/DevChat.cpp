/*
 * Serves a chat over the fake HTTP service: it lists and searches conversations, pages their
 * messages, streams replies as timed events, and keeps the computer tasks that replies refer to.
 * install() registers the routes, and route() puts the sign-in check before each handler and hands
 * it the account's data, which account() makes on first use. A reply is worked out and stored in
 * full before its stream is returned, so history and stream carry the same ids. The accounts table
 * is the shared state, and state() and restore() turn it into JSON and back.
 */
#include "DevChat.h"

#include "FakeService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace marl {

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Successful JSON answers wrap their value in "data"; errors and event streams do not pass through
// here.
FakeResponse data(const QJsonValue &value)
{
    return FakeResponse::json(QJsonObject{{QStringLiteral("data"), value}});
}

// Built on the first call and shared by all accounts. The same entries are offered as choices,
// attached to a reply and looked up by the note route, so an id taken from one place is known in
// the others.
const QList<QJsonObject> &savedNotes()
{
    static const QList<QJsonObject> notes = [] {
        const auto note = [](const char *id, const char *title, const char *date) {
            return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                               {QStringLiteral("title"), QString::fromLatin1(title)},
                               {QStringLiteral("date"), QString::fromLatin1(date)},
                               {QStringLiteral("source"), QStringLiteral("passage")}};
        };
        return QList<QJsonObject>{note("note-weekly", "Weekly review", "2026-12-21T09:15:00Z"),
                                  note("note-launch", "Launch checklist", "2026-12-22T14:02:10Z"),
                                  note("note-ideas", "Ideas for the sign-in page", "2026-12-23T18:40:00Z")};
    }();
    return notes;
}

// Puts bold text, a numbered list and a code block in one reply. At most 60 characters of the
// question are quoted.
QString markdownReply(const QString &question)
{
    return QStringLiteral("Here is what I found about **%1**:\n\n"
                          "1. The chat keeps a draft for every conversation you leave.\n"
                          "2. Replies stream in as they are written, so you can stop one at any time.\n"
                          "3. Attachments go with the message: images, PDFs and text files.\n\n"
                          "```sh\n./marl run --dev\n```\n\n"
                          "See the sources below for more.")
        .arg(question.left(60));
}

// A reply of about `characters` characters: the sample, then paragraphs and lists of plain words,
// the last one cut at a word so the whole is no longer than asked.
QString longReply(const QString &question, int characters)
{
    // The first paragraph must stay plain words, without a list or link, because longReply()
    // builds its last piece from it and may cut that between any two words.
    static const QStringList paragraphs{
        QStringLiteral("The transcript shows every message of the open chat, oldest at the top, and keeps the newest reply in "
                       "view while it is written. Scrolling up pauses nothing: the reply goes on arriving below."),
        QStringLiteral("- A draft stays with its chat when you open another one.\n- Attachments are prepared before they are sent.\n"
                       "- A reply can be stopped at any time, and what arrived stays."),
        QStringLiteral("Links in a reply open in your browser, except the ones that connect an assistant on this computer, "
                       "which open the connection popover instead. See [the chat guide](https://example.com/marl/chat) for more."),
        QStringLiteral("Older messages load a page at a time from the top of the chat, and a search finds words in every chat "
                       "you have, with the message they were found in."),
    };
    // The sample goes in whole. When fewer characters are asked for than it has, nothing is added
    // and it comes back as it is.
    QString text = markdownReply(question);
    for (int i = 0;; ++i) {
        const QString next = QStringLiteral("\n\n") + paragraphs.at(i % paragraphs.size());
        // Paragraphs are added in turn while they fit whole, starting over after the last. The
        // first that does not fit leads to the closing piece and the return.
        if (text.size() + next.size() <= characters) {
            text += next;
            continue;
        }
        // The last paragraph is plain words, cut at a word.
        QString last = QStringLiteral("\n\n") + paragraphs.at(0);
        // Grows the piece until it is at least as long as the room left, then cuts it to fit. With
        // 900 of 1000 characters used, it is cut to 100.
        while (text.size() + last.size() < characters)
            last += QLatin1Char(' ') + paragraphs.at(0);
        last.truncate(characters - text.size());
        // Drops the last word, which the cut may have split; it goes even when the cut fell right
        // at its end. With too little room for a space, such as four characters, the piece stays
        // as cut.
        if (const qsizetype space = last.lastIndexOf(QLatin1Char(' ')); space > 2 && text.size() + last.size() == characters)
            last.truncate(space);
        text += last;
        return text;
    }
}

// The text of message `index` of a long chat: questions and replies take turns; each reply holds
// a link, one in four a list and one in four a code block (and a source, added with it).
QString longChatText(int index)
{
    // A question and its reply share a number: indexes 0 and 1 are turn 1, indexes 2 and 3 are
    // turn 2.
    const int turn = index / 2 + 1;
    if (index % 2 == 0)
        return QStringLiteral("Question %1: how does part %1 of the chat behave when the chat is long?").arg(turn);
    // Turns 1 to 4 give a list, a code block, a single paragraph and the text about rows; turn 5
    // begins again with a list.
    switch (turn % 4) {
    case 0:
        return QStringLiteral("Part %1 keeps its place. Each message is its own row, and a row is made only while it is near the "
                              "screen. See [notes on part %1](https://example.com/marl/notes/%1).").arg(turn);
    case 1:
        return QStringLiteral("Three things about part %1:\n\n1. It loads a page at a time.\n2. It keeps the newest reply in view.\n"
                              "3. It is read in order by a screen reader.\n\nMore in [the guide](https://example.com/marl/guide/%1).").arg(turn);
    case 2:
        return QStringLiteral("Run part %1 like this:\n\n```sh\n./marl run --dev\n```\n\nThen open [the chat](https://example.com/marl/chat/%1) "
                              "and ask **anything** about it.").arg(turn);
    default:
        return QStringLiteral("Part %1 answers with *one* paragraph and a link: [part %1](https://example.com/marl/part/%1).").arg(turn);
    }
}

} // namespace

// account() titles its long chats with this, so a chat can be looked up by its length with the
// same wording.
QString DevChat::longChatTitle(int messages)
{
    return QStringLiteral("A chat of %1 messages").arg(messages);
}

DevChat::DevChat(FakeService &service, AccountOf account, QObject *parent)
    : QObject(parent), m_service(service), m_account(std::move(account))
{
    // The handlers registered here hold this object, so it has to live as long as the service may
    // call them.
    install();
}

// Finds the account, or makes it with its opening conversations the first time it is asked for.
// The long chat lengths and the workspace task are read only at that moment, so they must be set
// before. An account that was restored is found as saved and gets nothing added.
DevChat::Account &DevChat::account(const QString &id)
{
    auto it = m_accounts.find(id);
    if (it == m_accounts.end()) {
        it = m_accounts.insert(id, Account{});
        // Every account starts with one conversation to open.
        Thread welcome{newId(), QStringLiteral("Welcome to Marl"), std::nullopt, {}};
        m_accounts[id].threads.append(welcome);
        Thread &t = m_accounts[id].threads.first();
        // message() draws its number from the account, so the order of these calls decides the
        // order of seq.
        t.messages.append(message(*it, QStringLiteral("user"), {{QStringLiteral("text"), QStringLiteral("What can you do?")}}, std::nullopt));
        t.messages.append(message(*it, QStringLiteral("assistant"),
                                  {{QStringLiteral("text"), QStringLiteral("I can answer questions, look things up, work on your "
                                                                           "computer and find your saved notes. Ask me anything.")}},
                                  std::nullopt));
        for (const int length : std::as_const(m_longChats)) {
            Thread chat{newId(), longChatTitle(length), std::nullopt, {}};
            for (int i = 0; i < length; ++i) {
                QJsonObject content{{QStringLiteral("text"), longChatText(i)}};
                // Each reply names a source of its own, a control of its own to reach by Tab.
                if (i % 2 == 1)
                    content.insert(QStringLiteral("sources"),
                                   QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/marl/sources/%1").arg(i / 2 + 1)},
                                                          {QStringLiteral("title"), QStringLiteral("Source %1").arg(i / 2 + 1)}}});
                chat.messages.append(message(*it, i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"), content, std::nullopt));
            }
            // Prepending puts the last length first: lengths 50 and 200 give the chat of 200, the
            // chat of 50, then the welcome chat. The workspace chat below is appended and so comes
            // last.
            it->threads.prepend(chat);
        }
        if (!m_workspaceTask.isEmpty()) {
            Thread task{newId(), QString::fromLatin1(workspaceTitle), std::nullopt, {}};
            task.messages.append(message(*it, QStringLiteral("user"),
                                         {{QStringLiteral("text"), QStringLiteral("Make the sample project greet people by name, with a test.")}},
                                         std::nullopt));
            // The same shape of reference that reply() stores for a task, with another provider.
            // Unlike there, no entry is added to the account's tasks.
            const QJsonObject reference{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                        {QStringLiteral("taskId"), m_workspaceTask},
                                        {QStringLiteral("provider"), QStringLiteral("workspace")}};
            task.messages.append(message(
                *it, QStringLiteral("assistant"),
                {{QStringLiteral("text"), QStringLiteral("Codex changed the greeting on this computer and added a test. "
                                                         "Review the change and commit it when it looks right.")},
                 {QStringLiteral("toolCalls"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("call-workspace")},
                                                                      {QStringLiteral("activity"), reference}}}}},
                std::nullopt));
            // Thread ids are random, so the id is kept for workspaceThread() to hand out.
            it->workspaceThread = task.id;
            it->threads.append(task);
        }
    }
    return *it;
}

// Makes the account if it is not there yet, so the id can be had before the first request. It is
// empty for an account made without a workspace task.
QString DevChat::workspaceThread(const QString &accountId)
{
    return account(accountId).workspaceThread;
}

// The sequence number comes from one counter for the whole account, so it rises across all chats
// and may have gaps within one. The client's id is kept with the message so that repeated() can
// recognise a second send of it.
QJsonObject DevChat::message(Account &account, const QString &role, QJsonObject content, const std::optional<QString> &clientId)
{
    QJsonObject m{{QStringLiteral("id"), newId()},
                  {QStringLiteral("seq"), account.nextSeq++},
                  {QStringLiteral("role"), role},
                  {QStringLiteral("kind"), QStringLiteral("text")},
                  {QStringLiteral("content"), content},
                  {QStringLiteral("status"), QStringLiteral("complete")}};
    if (clientId)
        m.insert(QStringLiteral("client_msg_id"), *clientId);
    return m;
}

// Wraps the handler so that it runs only for a known account; otherwise the answer is a 401 and no
// account is made. The account reference is meant for the length of the call.
void DevChat::route(const QByteArray &method, const QString &pattern,
                    std::function<FakeResponse(const RecordedRequest &, Account &)> handler)
{
    m_service.route(method, pattern, [this, handler](const RecordedRequest &r) {
        const auto id = m_account(r);
        if (!id)
            return FakeResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in again."));
        return handler(r, account(*id));
    });
}

QJsonObject DevChat::snapshot(const QString &taskId, const Task &task) const
{
    QJsonArray items;
    for (const QJsonObject &item : task.items)
        items.append(item);
    QJsonObject controls{{QStringLiteral("cancel"), task.status == QLatin1String("running")}, {QStringLiteral("resume"), false}};
    // The status is tested as well because cancelling leaves needsReview set: an interrupted task
    // must not go on asking for approval.
    if (task.needsReview && task.status == QLatin1String("running"))
        controls.insert(QStringLiteral("decision"),
                        QJsonObject{{QStringLiteral("approvalId"), task.approvalId},
                                    {QStringLiteral("summary"), QStringLiteral("Open the Files app and create the folder \u201cReports\u201d.")},
                                    {QStringLiteral("app"), QStringLiteral("Files")},
                                    {QStringLiteral("choices"), QJsonArray{QStringLiteral("approve"), QStringLiteral("deny")}}});
    // A hash over the items and the status, so the revision stays the same between two requests
    // until one of them changes.
    const QByteArray revision = QCryptographicHash::hash(QJsonDocument(items).toJson() + task.status.toUtf8(),
                                                         QCryptographicHash::Sha256).toHex();
    return QJsonObject{{QStringLiteral("taskId"), taskId},
                       {QStringLiteral("provider"), QStringLiteral("marl")},
                       {QStringLiteral("status"), task.status},
                       {QStringLiteral("connected"), true},
                       {QStringLiteral("needsReview"), task.needsReview && task.status == QLatin1String("running")},
                       {QStringLiteral("revision"), QString::fromLatin1(revision)},
                       {QStringLiteral("items"), items},
                       {QStringLiteral("truncated"), false},
                       {QStringLiteral("controls"), controls}};
}

// Finds or opens the chat, stores the question, picks an answer from the request, builds the
// events and stores the answer. All this happens at once; only the delays set on the events spread
// the reply over time.
FakeResponse DevChat::reply(const RecordedRequest &r, Account &account)
{
    // The path begins with a slash, so section 0 is empty: "v1", "chat" and "threads" are 1 to 3,
    // and the id is 4.
    const QString threadId = r.path.section(QLatin1Char('/'), 4, 4);
    const QJsonObject body = r.json().object();
    const QString text = body.value(u"text").toString();
    const QString clientId = body.value(u"clientMessageId").toString();
    auto thread = std::find_if(account.threads.begin(), account.threads.end(), [&](const Thread &t) { return t.id == threadId; });
    // A retried send (its answer was lost on the way) is taken once: the same message and reply.
    if (thread != account.threads.end() && !clientId.isEmpty()) {
        // Checked before anything is stored or moved, so a retry changes nothing. An empty client
        // id is never looked up: messages sent without one are stored with an empty id, and each
        // new one would pass for a repeat.
        if (auto again = repeated(*thread, clientId))
            return *again;
    }
    if (thread == account.threads.end()) {
        // An unknown id is not an error but opens a chat under that id, titled with the first 40
        // characters of the message.
        account.threads.prepend(Thread{threadId, text.left(40), std::nullopt, {}});
        thread = account.threads.begin();
    } else {
        // The thread with the newest message comes first.
        Thread moved = *thread;
        // The chat is copied before it is erased, and the iterator is taken anew after the
        // prepend, since both changes make the old one invalid.
        account.threads.erase(thread);
        account.threads.prepend(moved);
        thread = account.threads.begin();
    }
    QJsonObject userContent{{QStringLiteral("text"), text}};
    if (body.contains(QLatin1String("attachments")))
        userContent.insert(QStringLiteral("attachments"), body.value(u"attachments"));
    const QJsonObject user = message(account, QStringLiteral("user"), userContent, clientId);
    thread->messages.append(user);

    const QString lower = text.toLower();
    QJsonObject content;
    QList<FakeEvent> events;
    // Made ahead of the stored message because the start event already names it. The stored answer
    // gets this id in place of its own further down.
    const QString replyId = newId();
    const auto event = [&](QJsonObject e, int pace) {
        FakeEvent fe = FakeEvent::json(e);
        fe.delay = std::chrono::milliseconds(pace);
        events.append(fe);
    };
    event({{QStringLiteral("type"), QStringLiteral("start")}, {QStringLiteral("lane"), QStringLiteral("answer")},
           {QStringLiteral("userMessageId"), user.value(u"id")}, {QStringLiteral("assistantMessageId"), replyId}}, 0);
    event({{QStringLiteral("type"), QStringLiteral("status")}, {QStringLiteral("label"), QStringLiteral("Reading your message\u2026")}}, m_pace * 3);

    QString answer;
    // The order of the cases matters: a note named in the body wins over the words of the text,
    // and "note" wins over "task" and "computer", so "a note about my computer" asks which note to
    // use. The words match anywhere, so "notebook" counts as well.
    if (body.contains(QLatin1String("note"))) {
        const QString noteId = body.value(u"note").toObject().value(u"id").toString();
        QJsonObject chosen;
        for (const QJsonObject &n : savedNotes()) {
            if (n.value(u"id").toString() == noteId)
                chosen = n;
        }
        answer = QStringLiteral("Using your note \u201c%1\u201d. It lists the week's decisions and three open to-dos.")
                     .arg(chosen.value(u"title").toString());
        // An id that is not among the saved notes leaves chosen empty: the answer then has nothing
        // between its quotes, and no note is attached.
        if (!chosen.isEmpty())
            content.insert(QStringLiteral("noteRef"), chosen);
    } else if (lower.contains(QLatin1String("note"))) {
        answer = QStringLiteral("I found a few saved notes. Which one should I use?");
        QJsonArray choices;
        for (const QJsonObject &n : savedNotes())
            choices.append(n);
        // No event carries the choices. They are in the stored message only, so a client gets them
        // by reading the chat's messages.
        content.insert(QStringLiteral("noteChoices"), choices);
    } else if (lower.contains(QLatin1String("task")) || lower.contains(QLatin1String("computer"))) {
        const QString taskId = newId();
        Task task;
        // The decision route compares an answer with this id, so one meant for another task is
        // refused.
        task.approvalId = QStringLiteral("approval-") + taskId.left(8);
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        task.items = {QJsonObject{{QStringLiteral("id"), QStringLiteral("i1")}, {QStringLiteral("kind"), QStringLiteral("status")},
                                  {QStringLiteral("text"), QStringLiteral("Looking at the screen")}, {QStringLiteral("at"), now},
                                  {QStringLiteral("final"), true}},
                      QJsonObject{{QStringLiteral("id"), QStringLiteral("i2")}, {QStringLiteral("kind"), QStringLiteral("review")},
                                  {QStringLiteral("text"), QStringLiteral("Marl wants to create the folder \u201cReports\u201d.")},
                                  {QStringLiteral("at"), now + 1}, {QStringLiteral("final"), false}}};
        // Stored before the stream is returned, so the activity route knows the task as soon as a
        // client hears its id.
        account.tasks.insert(taskId, task);
        const QJsonObject reference{{QStringLiteral("kind"), QStringLiteral("computer_task")},
                                    {QStringLiteral("taskId"), taskId},
                                    {QStringLiteral("provider"), QStringLiteral("marl")}};
        event({{QStringLiteral("type"), QStringLiteral("status")}, {QStringLiteral("label"), QStringLiteral("Starting a task on your computer\u2026")},
               {QStringLiteral("toolCallId"), QStringLiteral("call-1")}, {QStringLiteral("activity"), reference}}, m_pace * 3);
        // The stored call has the same id and reference as the status event, so the chat shows the
        // same task when it is read again later.
        content.insert(QStringLiteral("toolCalls"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("call-1")},
                                                                           {QStringLiteral("activity"), reference}}});
        answer = QStringLiteral("Marl needs your approval to continue.");
    } else {
        // A reply length above zero asks for a reply of about that size; otherwise the short
        // sample is used.
        answer = m_replyLength > 0 ? longReply(text, m_replyLength) : markdownReply(text);
        const QJsonArray sources{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/marl/chat")},
                                             {QStringLiteral("title"), QStringLiteral("How the chat works")}},
                                 QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/marl/attachments")},
                                             {QStringLiteral("title"), QStringLiteral("Attachments")}}};
        event({{QStringLiteral("type"), QStringLiteral("status")}, {QStringLiteral("label"), QStringLiteral("Looking things up\u2026")}}, m_pace * 4);
        event({{QStringLiteral("type"), QStringLiteral("sources")}, {QStringLiteral("items"), sources}}, m_pace * 3);
        content.insert(QStringLiteral("sources"), sources);
    }
    // A few words at a time, as a reply is written.
    const QStringList words = answer.split(QLatin1Char(' '));
    // Seven words make pieces of three, three and one. Each piece but the last gets back the space
    // that split() removed, so the pieces joined together are exactly the stored answer. Line
    // breaks stay inside the words and are kept.
    for (qsizetype i = 0; i < words.size(); i += 3) {
        QString piece = words.mid(i, 3).join(QLatin1Char(' '));
        if (i + 3 < words.size())
            piece += QLatin1Char(' ');
        event({{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("text"), piece}}, m_pace);
    }
    event({{QStringLiteral("type"), QStringLiteral("done")}}, m_pace);
    content.insert(QStringLiteral("text"), answer);
    QJsonObject assistant = message(account, QStringLiteral("assistant"), content, std::nullopt);
    assistant.insert(QStringLiteral("id"), replyId);
    // From here on the chat's messages hold the whole answer, even while its stream is still being
    // sent.
    thread->messages.append(assistant);
    int milliseconds = 0;
    for (const FakeEvent &e : std::as_const(events))
        milliseconds += int(e.delay.count());
    // Emitted before the stream is handed over, so the figures describe what is planned: the
    // answer's length, the number of events less one, and the sum of their delays.
    emit replyStreamed(int(answer.size()), int(events.size() - 1), milliseconds);
    return FakeResponse::eventStream(events);
}

// Looks for a user message with this client id in the chat and builds a stream from the reply
// stored after it. Nothing is stored or numbered again. Without such a message it returns nothing,
// and reply() treats the send as new.
std::optional<FakeResponse> DevChat::repeated(const Thread &thread, const QString &clientId) const
{
    const auto sent = std::find_if(thread.messages.cbegin(), thread.messages.cend(), [&](const QJsonObject &m) {
        return m.value(u"role").toString() == QLatin1String("user") && m.value(u"client_msg_id").toString() == clientId;
    });
    if (sent == thread.messages.cend())
        return std::nullopt;
    QJsonObject reply;
    // Stops at the next user message, so the reply to a later question is not taken for this one.
    // If none is found, the stream holds only "start" and "done".
    for (auto it = std::next(sent); it != thread.messages.cend(); ++it) {
        if (it->value(u"role").toString() == QLatin1String("user"))
            break;
        if (it->value(u"role").toString() == QLatin1String("assistant")) {
            reply = *it;
            break;
        }
    }
    QList<FakeEvent> events;
    const auto event = [&](QJsonObject e) {
        FakeEvent fe = FakeEvent::json(e);
        fe.delay = std::chrono::milliseconds(m_pace);
        events.append(fe);
    };
    QJsonObject start{{QStringLiteral("type"), QStringLiteral("start")}, {QStringLiteral("lane"), QStringLiteral("answer")},
                      {QStringLiteral("userMessageId"), sent->value(u"id")}};
    if (!reply.isEmpty())
        start.insert(QStringLiteral("assistantMessageId"), reply.value(u"id"));
    event(start);
    const QJsonObject content = reply.value(u"content").toObject();
    if (content.contains(QLatin1String("sources")))
        event({{QStringLiteral("type"), QStringLiteral("sources")}, {QStringLiteral("items"), content.value(u"sources")}});
    // The text goes out as a single piece this time, not a few words at a time.
    if (const QString text = content.value(u"text").toString(); !text.isEmpty())
        event({{QStringLiteral("type"), QStringLiteral("delta")}, {QStringLiteral("text"), text}});
    event({{QStringLiteral("type"), QStringLiteral("done")}});
    return FakeResponse::eventStream(events);
}

// Messages and task items are already JSON objects and are saved as they are, with whatever
// content they carry. The counter is saved too, so messages added after a restore go on from the
// old numbers.
QJsonObject DevChat::state() const
{
    QJsonObject accounts;
    for (auto a = m_accounts.constBegin(); a != m_accounts.constEnd(); ++a) {
        QJsonArray threads;
        for (const Thread &t : a->threads) {
            QJsonArray messages;
            for (const QJsonObject &m : t.messages)
                messages.append(m);
            QJsonObject thread{{QStringLiteral("id"), t.id}, {QStringLiteral("title"), t.title}, {QStringLiteral("messages"), messages}};
            if (t.kind)
                thread.insert(QStringLiteral("kind"), *t.kind);
            threads.append(thread);
        }
        QJsonObject tasks;
        for (auto t = a->tasks.constBegin(); t != a->tasks.constEnd(); ++t) {
            QJsonArray items;
            for (const QJsonObject &item : t->items)
                items.append(item);
            tasks.insert(t.key(), QJsonObject{{QStringLiteral("status"), t->status}, {QStringLiteral("needsReview"), t->needsReview},
                                              {QStringLiteral("approvalId"), t->approvalId}, {QStringLiteral("items"), items}});
        }
        accounts.insert(a.key(), QJsonObject{{QStringLiteral("threads"), threads}, {QStringLiteral("nextSeq"), double(a->nextSeq)},
                                             {QStringLiteral("tasks"), tasks}, {QStringLiteral("workspaceThread"), a->workspaceThread}});
    }
    return accounts;
}

// Each saved account replaces one with the same id, and accounts not in the saved state are left
// alone. An account without a thread list and a thread without an id are skipped.
void DevChat::restore(const QJsonObject &state)
{
    for (auto a = state.constBegin(); a != state.constEnd(); ++a) {
        const QJsonObject saved = a.value().toObject();
        if (a.key().isEmpty() || !saved.value(u"threads").isArray())
            continue;
        Account account;
        for (const QJsonValue &v : saved.value(u"threads").toArray()) {
            const QJsonObject t = v.toObject();
            Thread thread{t.value(u"id").toString(), t.value(u"title").toString(), std::nullopt, {}};
            if (thread.id.isEmpty())
                continue;
            if (t.value(u"kind").isString())
                thread.kind = t.value(u"kind").toString();
            for (const QJsonValue &m : t.value(u"messages").toArray())
                thread.messages.append(m.toObject());
            account.threads.append(thread);
        }
        // A missing counter becomes 1, and so does anything lower.
        account.nextSeq = std::max<qint64>(1, saved.value(u"nextSeq").toInteger(1));
        const QJsonObject tasks = saved.value(u"tasks").toObject();
        for (auto t = tasks.constBegin(); t != tasks.constEnd(); ++t) {
            const QJsonObject o = t.value().toObject();
            Task task;
            // The fallbacks are the values of a freshly made Task, so a missing field leaves its
            // default in place.
            task.status = o.value(u"status").toString(task.status);
            task.needsReview = o.value(u"needsReview").toBool(task.needsReview);
            task.approvalId = o.value(u"approvalId").toString();
            for (const QJsonValue &item : o.value(u"items").toArray())
                task.items.append(item.toObject());
            account.tasks.insert(t.key(), task);
        }
        account.workspaceThread = saved.value(u"workspaceThread").toString();
        // An account saved with an empty thread list is still inserted, so account() finds it and
        // does not add the welcome chat again.
        m_accounts.insert(a.key(), account);
    }
}

// Uses find() and not account(), so asking about an unknown account does not create it. The result
// is true only if a chat was removed; the account's tasks stay.
bool DevChat::removeThread(const QString &accountId, const QString &threadId)
{
    const auto it = m_accounts.find(accountId);
    if (it == m_accounts.end())
        return false;
    return it->threads.removeIf([&](const Thread &t) { return t.id == threadId; }) > 0;
}

void DevChat::install()
{
    route("GET", QStringLiteral("/v1/chat/threads/page"), [](const RecordedRequest &r, Account &account) {
        // The cursor is a plain offset written as text. A missing or unreadable one counts as 0,
        // the first page.
        const int offset = r.queryValue(QStringLiteral("cursor")).toInt();
        // A missing or unreadable limit counts as 0 and is raised to 1, so a client has to ask for
        // the page size it wants.
        const int limit = std::clamp(r.queryValue(QStringLiteral("limit")).toInt(), 1, 100);
        const QString q = r.queryValue(QStringLiteral("q"));
        QJsonArray found;
        for (const Thread &t : std::as_const(account.threads)) {
            QJsonObject entry{{QStringLiteral("id"), t.id}, {QStringLiteral("title"), t.title}};
            if (!q.isEmpty()) {
                std::optional<QJsonObject> hit;
                for (const QJsonObject &m : t.messages) {
                    const QString text = m.value(u"content").toObject().value(u"text").toString();
                    if (text.contains(q, Qt::CaseInsensitive)) {
                        // Only the first message that contains the words is reported, with the
                        // beginning of its text as excerpt, wherever in the text the words are.
                        hit = QJsonObject{{QStringLiteral("messageId"), m.value(u"id")}, {QStringLiteral("excerpt"), text.left(120)}};
                        break;
                    }
                }
                // A chat found by its title alone is listed too, but without a "match" entry.
                if (!hit && !t.title.contains(q, Qt::CaseInsensitive))
                    continue;
                if (hit)
                    entry.insert(QStringLiteral("match"), *hit);
            }
            found.append(entry);
        }
        QJsonArray page;
        for (int i = offset; i < found.size() && i < offset + limit; ++i)
            page.append(found.at(i));
        QJsonObject out{{QStringLiteral("threads"), page}};
        // With 45 chats and a limit of 20, the cursors are "20", "40" and then null. With exactly
        // 40 the second page already gives null, so no empty page follows.
        out.insert(QStringLiteral("nextCursor"), offset + limit < found.size() ? QJsonValue(QString::number(offset + limit)) : QJsonValue());
        return data(out);
    });
    route("GET", QStringLiteral("/v1/chat/threads/{id}/messages"), [](const RecordedRequest &r, Account &account) {
        const QString id = r.path.section(QLatin1Char('/'), 4, 4);
        const auto thread = std::find_if(account.threads.cbegin(), account.threads.cend(), [&](const Thread &t) { return t.id == id; });
        if (thread == account.threads.cend())
            return FakeResponse::error(404, QStringLiteral("thread_not_found"), QStringLiteral("This chat does not exist."));
        const int limit = std::clamp(r.queryValue(QStringLiteral("limit")).toInt(), 1, 200);
        const QString before = r.queryValue(QStringLiteral("beforeSeq"));
        QList<QJsonObject> older;
        for (const QJsonObject &m : thread->messages) {
            // Messages with a number below beforeSeq are kept, or all of them when it is not
            // given.
            if (before.isEmpty() || m.value(u"seq").toInteger() < before.toLongLong())
                older.append(m);
        }
        QJsonArray page;
        // Takes the newest of the kept messages but leaves them in rising order. With numbers 1 to
        // 10 and a limit of 3, the first page is 8, 9, 10, and beforeSeq 8 then gives 5, 6, 7.
        for (qsizetype i = std::max<qsizetype>(0, older.size() - limit); i < older.size(); ++i)
            page.append(older.at(i));
        return data(page);
    });
    route("POST", QStringLiteral("/v1/chat/threads/{id}/messages"), [this](const RecordedRequest &r, Account &account) {
        return reply(r, account);
    });
    route("GET", QStringLiteral("/v1/chat/computer-tasks/{id}/activity"), [this](const RecordedRequest &r, Account &account) {
        const QString id = r.path.section(QLatin1Char('/'), 4, 4);
        if (!account.tasks.contains(id))
            return FakeResponse::error(404, QStringLiteral("task_not_found"), QStringLiteral("This task does not exist."));
        // Worked out anew for each request, so a client that asks again sees a decision or a
        // cancel at once.
        return data(snapshot(id, account.tasks.value(id)));
    });
    route("POST", QStringLiteral("/v1/chat/computer-tasks/{id}/{action}"), [](const RecordedRequest &r, Account &account) {
        const QString id = r.path.section(QLatin1Char('/'), 4, 4);
        const QString action = r.path.section(QLatin1Char('/'), 5, 5);
        auto it = account.tasks.find(id);
        if (it == account.tasks.end())
            return FakeResponse::error(404, QStringLiteral("task_not_found"), QStringLiteral("This task does not exist."));
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        // The id follows from the number of items so far: a new task has i1 and i2, so the next
        // item is i3. The count is read when the item is made, so it must be made before it is
        // appended.
        const auto item = [&](const QString &kind, const QString &text) {
            return QJsonObject{{QStringLiteral("id"), QStringLiteral("i%1").arg(it->items.size() + 1)}, {QStringLiteral("kind"), kind},
                               {QStringLiteral("text"), text}, {QStringLiteral("at"), now}, {QStringLiteral("final"), true}};
        };
        if (action == QLatin1String("decision")) {
            const QJsonObject body = r.json().object();
            // A wrong approval id leaves the task as it was and gets a normal answer with "ok"
            // false, not an error.
            if (body.value(u"approvalId").toString() != it->approvalId)
                return data(QJsonObject{{QStringLiteral("ok"), false}});
            // Whatever is not "approve" counts as a refusal, a missing choice too.
            const bool approve = body.value(u"choice").toString() == QLatin1String("approve");
            it->needsReview = false;
            it->status = approve ? QStringLiteral("completed") : QStringLiteral("failed");
            it->items.append(item(QStringLiteral("output"), approve ? QStringLiteral("Created the folder \u201cReports\u201d.")
                                                                    : QStringLiteral("You declined, so nothing was changed.")));
        } else if (action == QLatin1String("cancel")) {
            // The task stays in the account, so its activity can still be read after it was
            // stopped.
            it->status = QStringLiteral("interrupted");
            it->items.append(item(QStringLiteral("output"), QStringLiteral("Stopped.")));
        }
        return data(QJsonObject{{QStringLiteral("ok"), true}});
    });
    route("GET", QStringLiteral("/v1/intents/notes/item"), [](const RecordedRequest &r, Account &) {
        const QString id = r.queryValue(QStringLiteral("id"));
        for (const QJsonObject &n : savedNotes()) {
            if (n.value(u"id").toString() != id)
                continue;
            // Each note has these same lines, and only the title and date come from the saved
            // entry. They cover a heading, plain text, an open to-do and a done one.
            const QJsonArray lines{QJsonObject{{QStringLiteral("text"), QStringLiteral("Decisions")}, {QStringLiteral("role"), QStringLiteral("heading")}},
                                   QJsonObject{{QStringLiteral("text"), QStringLiteral("Ship the chat this week")}},
                                   QJsonObject{{QStringLiteral("text"), QStringLiteral("Write the release notes")}, {QStringLiteral("task"), QStringLiteral("open")}},
                                   QJsonObject{{QStringLiteral("text"), QStringLiteral("Book the demo room")}, {QStringLiteral("task"), QStringLiteral("done")}}};
            return data(QJsonObject{{QStringLiteral("note"), QJsonObject{{QStringLiteral("createdAt"), n.value(u"date")},
                                                                        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("title"), n.value(u"title")},
                                                                                                                {QStringLiteral("lines"), lines}}}}},
                                    {QStringLiteral("sourceState"), QStringLiteral("passage")}});
        }
        return FakeResponse::error(404, QStringLiteral("note_not_found"), QStringLiteral("This note does not exist."));
    });
}

} // namespace marl
