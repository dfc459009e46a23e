#pragma once

#include "Meetings/Meeting.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;
class MeetingPlayback;
class MeetingRecorder;

// One meeting as the detail and the recording view show it: the title and its save rule, the date
// line, the banners, the actions and their enabling, the notes state, the transcript turns, the
// playback over the meeting's audio, copy and export. Made afresh for every meeting shown, so the
// first tab and the player start new; reads the meeting from the recorder each time it changes.
class MeetingDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    // The recording view's list: no player, the listening text.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
    Q_PROPERTY(QString attendees READ attendees NOTIFY changed)
    // "notes" or "transcript", fixed when the meeting id is set.
    Q_PROPERTY(QString initialTab READ initialTab NOTIFY meetingIdChanged)
    // Each {text, warning, working, actionTitle, index}.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY changed)
    Q_PROPERTY(bool askEnabled READ askEnabled NOTIFY changed)
    Q_PROPERTY(bool copyNotesEnabled READ copyNotesEnabled NOTIFY changed)
    Q_PROPERTY(bool copyTranscriptEnabled READ copyTranscriptEnabled NOTIFY changed)
    Q_PROPERTY(bool showsReveal READ showsReveal NOTIFY changed)
    Q_PROPERTY(bool showsDeleteRecording READ showsDeleteRecording NOTIFY changed)
    Q_PROPERTY(QString exportName READ exportName NOTIFY changed)
    // The proposed file of the save panel: the export name in the documents folder.
    Q_PROPERTY(QUrl exportUrl READ exportUrl NOTIFY changed)
    // "text", "writing", "content", "nothing" or "message".
    Q_PROPERTY(QString notesKind READ notesKind NOTIFY changed)
    Q_PROPERTY(QString notesText READ notesText NOTIFY changed)
    Q_PROPERTY(bool notesButton READ notesButton NOTIFY changed)
    Q_PROPERTY(QString notesButtonTitle READ notesButtonTitle NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // Each {title, items}, only the sections with items.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString notesFooter READ notesFooter NOTIFY changed)
    // Each {id, speaker, me, start, clock, playLabel, text}.
    Q_PROPERTY(QVariantList turns READ turns NOTIFY changed)
    Q_PROPERTY(QString emptyTranscript READ emptyTranscript NOTIFY liveChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY changed)
    Q_PROPERTY(marl::MeetingPlayback *playback READ playback CONSTANT)

public:
    explicit MeetingDetailModel(QObject *parent = nullptr); // on the shared model
    MeetingDetailModel(AppModel *model, QObject *parent = nullptr);
    ~MeetingDetailModel() override;

    QString meetingId() const { return m_id; }
    void setMeetingId(const QString &id);
    bool live() const { return m_live; }
    void setLive(bool live);
    bool exists() const { return current().has_value(); }
    QString title() const;
    QString dateLine() const;
    QString attendees() const;
    QString initialTab() const { return m_initialTab; }
    QVariantList banners() const;
    bool askEnabled() const;
    bool copyNotesEnabled() const;
    bool copyTranscriptEnabled() const;
    bool showsReveal() const;
    bool showsDeleteRecording() const;
    QString exportName() const;
    QUrl exportUrl() const;
    QString notesKind() const;
    QString notesText() const;
    bool notesButton() const;
    QString notesButtonTitle() const;
    QString summary() const;
    QVariantList sections() const;
    QString notesFooter() const;
    QVariantList turns() const;
    QString emptyTranscript() const;
    int lineCount() const;
    MeetingPlayback *playback() const { return m_playback; }

    // The title field's end of editing: the text the field shows afterwards.
    Q_INVOKABLE QString saveTitle(const QString &text);
    // Each edit of the title field, kept as typed (saved soon) until saveTitle ends the edit.
    Q_INVOKABLE void keepTitle(const QString &text);
    Q_INVOKABLE void copyNotes();
    Q_INVOKABLE void copyTranscript();
    // Writes the Markdown to the chosen file; false (with the notice) when it could not.
    Q_INVOKABLE bool exportTo(const QUrl &url);
    Q_INVOKABLE void revealRecording();
    Q_INVOKABLE void deleteRecording();
    Q_INVOKABLE void deleteMeeting();
    // The button of the banner at this index.
    Q_INVOKABLE void bannerAction(int index);
    Q_INVOKABLE void writeNotes();
    Q_INVOKABLE void askMarl();
    // Seeks to max(seconds, 0) and plays; a time that is not finite, or no player, does nothing.
    Q_INVOKABLE void playFrom(double seconds);

    std::optional<Meeting> current() const;
    MeetingRecorder *recorder() const;

signals:
    void changed();
    void meetingIdChanged();
    void liveChanged();

private:
    void copy(const QString &text, const QString &action);
    void exportOutcome(bool ok);
    void reloadAudio();

    QPointer<AppModel> m_model;
    QString m_id;
    std::optional<std::pair<QString, bool>> m_titleBeforeEdit;
    bool m_live = false;
    QString m_initialTab = QStringLiteral("notes");
    QStringList m_audio;
    MeetingPlayback *m_playback;
};

} // namespace marl
