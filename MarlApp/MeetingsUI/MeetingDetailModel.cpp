/*
 * Turns one meeting, chosen by its id, into plain values for a view and passes the view's actions
 * on to the recorder. The getters fetch the meeting anew through current(), and changed() tells
 * the view to read them again. Only the initial tab, the list of audio files and the title from
 * before an edit are held here. Without a model there is no recorder, and current() is then empty;
 * methods therefore test current() before they use recorder().
 */
#include "MeetingsUI/MeetingDetailModel.h"

#include "AppModel/AppModel.h"
#include "Desktop/FolderRevealer.h"
#include "Meetings/MeetingPlayback.h"
#include "Meetings/MeetingPlayer.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingTranscript.h"
#include "MeetingsUI/MeetingsRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace marl {

using namespace MeetingsUI;

MeetingDetailModel::MeetingDetailModel(QObject *parent) : MeetingDetailModel(AppModel::instance(), parent) {}

MeetingDetailModel::MeetingDetailModel(AppModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_playback(new MeetingPlayback(this))
{
    if (model)
        connect(model, &AppModel::hasUserChanged, this, &MeetingDetailModel::changed);
    // A single changed() stands for whatever the recorder reports, so the view reads all its
    // values again.
    if (MeetingRecorder *r = recorder()) {
        connect(r, &MeetingRecorder::meetingsChanged, this, &MeetingDetailModel::changed);
        connect(r, &MeetingRecorder::warningChanged, this, &MeetingDetailModel::changed);
        connect(r, &MeetingRecorder::syncMeetingsChanged, this, &MeetingDetailModel::changed);
        // A new revision may mean other audio files, so these are reloaded before the view is told
        // to read again.
        connect(r, &MeetingRecorder::recordingRevisionChanged, this, [this] {
            reloadAudio();
            emit changed();
        });
    }
}

MeetingDetailModel::~MeetingDetailModel()
{
    // The playback is a child object and is deleted only later, by QObject's destructor. Clearing
    // it here ends its work while this object is still whole.
    m_playback->clear();
}

MeetingRecorder *MeetingDetailModel::recorder() const
{
    return m_model ? m_model->meetings() : nullptr;
}

// Gives a value, so a caller's meeting does not change under it when the recorder's list does. A
// filled result also proves that recorder() is not null.
std::optional<Meeting> MeetingDetailModel::current() const
{
    if (!recorder() || m_id.isEmpty())
        return std::nullopt;
    return recorder()->meeting(m_id);
}

void MeetingDetailModel::setMeetingId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    const std::optional<Meeting> m = current();
    // Chosen once for each new id, so the tab does not jump while the meeting changes. An id
    // without a meeting starts on the notes.
    m_initialTab = m && MeetingsUI::initialTab(*m) == Tab::transcript ? QStringLiteral("transcript") : QStringLiteral("notes");
    // Forgotten so that the comparison in reloadAudio() is not made against the previous meeting's
    // files.
    m_audio.clear();
    m_playback->clear();
    reloadAudio();
    emit meetingIdChanged();
    emit changed();
}

void MeetingDetailModel::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    if (live)
        m_playback->clear();
    else
        reloadAudio();
    emit liveChanged();
}

void MeetingDetailModel::reloadAudio()
{
    if (m_live || !recorder() || m_id.isEmpty())
        return;
    QStringList files = recorder()->audioFiles(m_id);
    // Sorted so that a mere difference in order does not count as a change. An unchanged list
    // returns below without a load, which would disturb a running playback.
    std::sort(files.begin(), files.end());
    if (files == m_audio)
        return;
    m_audio = files;
    m_playback->load(files);
}

QString MeetingDetailModel::title() const
{
    const std::optional<Meeting> m = current();
    return m ? m->title : QString();
}

QString MeetingDetailModel::dateLine() const
{
    const std::optional<Meeting> m = current();
    if (!m)
        return {};
    return MeetingRecorder::dateText(m->startedAt) + QStringLiteral(" \u00B7 ") + MeetingTranscript::clock(m->duration);
}

QString MeetingDetailModel::attendees() const
{
    const std::optional<Meeting> m = current();
    return m ? m->attendees.join(QStringLiteral(", ")) : QString();
}

QVariantList MeetingDetailModel::banners() const
{
    const std::optional<Meeting> m = current();
    if (!m)
        return {};
    QVariantList out;
    // Each entry carries its position, which the view hands back to bannerAction(). Both build the
    // list from the same inputs, so these must stay alike in the two places.
    const QList<Banner> list = MeetingsUI::banners(*m, recorder()->warning());
    for (qsizetype i = 0; i < list.size(); ++i) {
        out.append(QVariantMap{{QStringLiteral("text"), list[i].text},
                               {QStringLiteral("warning"), list[i].warning},
                               {QStringLiteral("working"), list[i].working},
                               {QStringLiteral("actionTitle"), list[i].actionTitle},
                               {QStringLiteral("index"), int(i)}});
    }
    return out;
}

bool MeetingDetailModel::askEnabled() const
{
    const std::optional<Meeting> m = current();
    return m && m->hasWords() && m_model && m_model->hasUser();
}

bool MeetingDetailModel::copyNotesEnabled() const
{
    const std::optional<Meeting> m = current();
    // Notes can exist and still be empty; then there is nothing to copy, and copyNotes() makes the
    // same test.
    return m && m->notes && !m->notes->isEmpty();
}

bool MeetingDetailModel::copyTranscriptEnabled() const
{
    const std::optional<Meeting> m = current();
    return m && m->hasWords();
}

bool MeetingDetailModel::showsReveal() const
{
    return current() && !recorder()->audioFiles(m_id).isEmpty();
}

bool MeetingDetailModel::showsDeleteRecording() const
{
    const std::optional<Meeting> m = current();
    // Offered only for a finished meeting, so a recording still in use cannot be deleted from
    // here.
    return m && m->phase == Meeting::Phase::done && recorder()->hasAudioToDelete(m_id);
}

QString MeetingDetailModel::exportName() const
{
    // The qualifier is needed: inside the class the bare name would find this member, not the
    // function that takes a title.
    return MeetingsUI::exportName(title());
}

QUrl MeetingDetailModel::exportUrl() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only a suggestion for the save dialog: the documents folder joined with the export name.
    return QUrl::fromLocalFile(QDir(folder).filePath(exportName()));
}

namespace {

// `r` may be null when `m` is empty, so `m` is tested first. An unset notesAvailability counts as
// not available.
NotesPresentation presentation(const std::optional<Meeting> &m, const MeetingRecorder *r)
{
    if (!m)
        return {};
    const bool available = r->notesAvailability ? r->notesAvailability().isAvailable() : false;
    return notesPresentation(*m, available, r->syncMeetings());
}

} // namespace

QString MeetingDetailModel::notesKind() const
{
    // Indexed by the value of the presentation's kind, so the names must keep the order of that
    // enum; a kind added there needs a name here.
    static const char *const names[] = {"text", "writing", "content", "nothing", "message"};
    return QString::fromLatin1(names[int(presentation(current(), recorder()).kind)]);
}

QString MeetingDetailModel::notesText() const
{
    return presentation(current(), recorder()).text;
}

bool MeetingDetailModel::notesButton() const
{
    return presentation(current(), recorder()).button;
}

QString MeetingDetailModel::notesButtonTitle() const
{
    return presentation(current(), recorder()).buttonTitle;
}

QString MeetingDetailModel::summary() const
{
    const std::optional<Meeting> m = current();
    return m && m->notes ? m->notes->summary : QString();
}

QVariantList MeetingDetailModel::sections() const
{
    const std::optional<Meeting> m = current();
    if (!m || !m->notes)
        return {};
    QVariantList out;
    const std::pair<QString, QStringList> all[] = {{QStringLiteral("Key points"), m->notes->keyPoints},
                                                   {QStringLiteral("Decisions"), m->notes->decisions},
                                                   {QStringLiteral("Action items"), m->notes->actionItems}};
    // The order is fixed and empty sections are left out: without decisions the view gets key
    // points and action items only.
    for (const auto &[title, items] : all) {
        if (!items.isEmpty())
            out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("items"), items}});
    }
    return out;
}

QString MeetingDetailModel::notesFooter() const
{
    const std::optional<Meeting> m = current();
    return m ? MeetingsUI::notesFooter(*m) : QString();
}

QVariantList MeetingDetailModel::turns() const
{
    const std::optional<Meeting> m = current();
    if (!m)
        return {};
    QVariantList out;
    for (const TurnRow &row : turnRows(*m)) {
        out.append(QVariantMap{{QStringLiteral("id"), row.id},
                               {QStringLiteral("speaker"), row.speaker},
                               {QStringLiteral("me"), row.me},
                               {QStringLiteral("start"), row.start},
                               {QStringLiteral("clock"), row.clock},
                               {QStringLiteral("playLabel"), row.playLabel},
                               {QStringLiteral("text"), row.text}});
    }
    return out;
}

QString MeetingDetailModel::emptyTranscript() const
{
    return emptyTranscriptText(m_live);
}

int MeetingDetailModel::lineCount() const
{
    const std::optional<Meeting> m = current();
    return m ? int(m->lines.size()) : 0;
}

// Ends an edit of the title and returns the text the field should show from then on, which is not
// the typed one when the old title is restored.
QString MeetingDetailModel::saveTitle(const QString &text)
{
    const std::optional<Meeting> m = current();
    if (!m)
        return text;
    // The title the edit began from, when keystrokes were kept meanwhile.
    const std::optional<std::pair<QString, bool>> before = std::exchange(m_titleBeforeEdit, std::nullopt);
    const TitleSave save = titleSave(text, m->title);
    if (save.restore) {
        // keepTitle() may have stored keystrokes already. If the title was "Weekly" and "Week" was
        // kept, a restore must write "Weekly" back together with its earlier named flag, not just
        // return the stored "Week".
        if (before && before->first != m->title) {
            recorder()->keepTypedTitle(m_id, before->first, before->second);
            return before->first;
        }
        // No keystroke has altered the stored title, so it is still the one to show.
        return m->title;
    }
    // A title already stored by keepTitle() can equal the typed text, so titleSave() may ask for
    // no rename. The comparison with the title from before the edit then shows that one is still
    // due.
    if (save.rename)
        recorder()->rename(m_id, *save.rename);
    else if (before && before->first != m->title)
        recorder()->rename(m_id, m->title); // kept as typed: the rename itself is this
    return text;
}

void MeetingDetailModel::keepTitle(const QString &text)
{
    const std::optional<Meeting> m = current();
    // Blank text is not stored, so clearing the field while typing leaves the last kept title in
    // place until saveTitle() decides.
    if (!m || text.trimmed().isEmpty())
        return;
    // Only the first keystroke of an edit records the old title and its named flag; later ones
    // would record text that is itself half typed.
    if (!m_titleBeforeEdit)
        m_titleBeforeEdit = std::pair(m->title, m->named);
    recorder()->keepTypedTitle(m_id, text);
}

void MeetingDetailModel::copy(const QString &text, const QString &action)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // The event and the notice need the model; the clipboard does not.
    if (!m_model)
        return;
    m_model->capture(QStringLiteral("mac_meeting_action"),
                     {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), QStringLiteral("completed")}});
    m_model->setNotice(AppModelNotice::make(AppModelNotice::Tone::success, QStringLiteral("Copied.")));
}

void MeetingDetailModel::copyNotes()
{
    const std::optional<Meeting> m = current();
    if (m && m->notes && !m->notes->isEmpty())
        copy(MeetingTranscript::markdown(*m->notes), QStringLiteral("copy_notes"));
}

void MeetingDetailModel::copyTranscript()
{
    const std::optional<Meeting> m = current();
    if (!m || !m->hasWords())
        return;
    // The lambda refers to this local copy, which lives until the text has been built.
    const Meeting meeting = *m;
    copy(MeetingTranscript::text(MeetingTranscript::merged(meeting.lines),
                                 [&meeting](MeetingTrack track) { return meeting.speaker(track); }),
         QStringLiteral("copy_transcript"));
}

bool MeetingDetailModel::exportTo(const QUrl &url)
{
    const std::optional<Meeting> m = current();
    if (!m)
        return false;
    // Qt Quick's own save dialog (where the desktop has no native one) names the file by its bare
    // path, without the "file:" scheme.
    const QString path = url.isLocalFile() ? url.toLocalFile()
                         : url.scheme().isEmpty() && QDir::isAbsolutePath(url.path()) ? url.path()
                                                                                      : QString();
    // A local file URL and a bare absolute path both give a path. A relative path or another
    // scheme gives none and counts as a failed export.
    if (path.isEmpty()) {
        exportOutcome(false);
        return false;
    }
    const QByteArray data = MeetingTranscript::markdown(*m, MeetingRecorder::dateText(m->startedAt)).toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). After a
    // failed open or a short write commit() is not reached, and a file already there keeps its
    // content.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    exportOutcome(ok);
    return ok;
}

void MeetingDetailModel::exportOutcome(bool ok)
{
    if (!m_model)
        return;
    m_model->capture(QStringLiteral("mac_meeting_action"),
                     {{QStringLiteral("action"), QStringLiteral("export")},
                      {QStringLiteral("outcome"), ok ? QStringLiteral("completed") : QStringLiteral("failed")}});
    // Only a failure is announced to the user; a success is just recorded in the event above.
    if (!ok)
        m_model->setNotice(AppModelNotice::make(AppModelNotice::Tone::warning, QStringLiteral("Marl could not save the file.")));
}

void MeetingDetailModel::revealRecording()
{
    if (!current())
        return;
    const QStringList files = recorder()->audioFiles(m_id);
    if (files.isEmpty())
        return;
    FolderRevealer &revealer = FolderRevealer::shared();
    // If the files themselves cannot be shown, the meeting's folder is opened instead, provided
    // there is a library that knows it.
    if (revealer.revealItems(files))
        return;
    if (recorder()->library()) {
        if (const std::optional<QString> folder = recorder()->library()->folder(m_id))
            revealer.reveal(*folder);
    }
}

void MeetingDetailModel::deleteRecording()
{
    if (current())
        recorder()->deleteRecording(m_id, true);
}

void MeetingDetailModel::deleteMeeting()
{
    if (current())
        recorder()->deleteMeeting(m_id);
}

void MeetingDetailModel::bannerAction(int index)
{
    const std::optional<Meeting> m = current();
    if (!m)
        return;
    // Built again at the time of the click, so the index means a position in the present list. The
    // list may have shrunk since the view was drawn, hence the range check.
    const QList<Banner> list = MeetingsUI::banners(*m, recorder()->warning());
    if (index < 0 || index >= list.size())
        return;
    switch (list[index].action) {
    case BannerAction::retryParts: recorder()->retryFailedParts(m_id); break;
    // The recorder tests the meeting's phase and parts again itself, so a late click does nothing.
    case BannerAction::recoverAudio: recorder()->recoverAudio(m_id); break;
    case BannerAction::none: break;
    }
}

void MeetingDetailModel::writeNotes()
{
    if (current())
        recorder()->writeNotes(m_id, true);
}

void MeetingDetailModel::askMarl()
{
    // Tested again here, since the user may have signed out after the view last read askEnabled().
    if (m_model && askEnabled())
        m_model->askMarl(m_id);
}

void MeetingDetailModel::playFrom(double seconds)
{
    MeetingPlayer *player = m_playback->player();
    // Infinite and NaN positions are refused before the clamp, which only turns negative ones into
    // the start: -3 becomes 0.
    if (!player || !std::isfinite(seconds))
        return;
    // The seek comes first, so that playback does not begin at the old position.
    player->seek(std::max(seconds, 0.0));
    player->play();
}

} // namespace marl
