#pragma once

#include "Runtime/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marl {

class AppModel;
class MeetingRecorder;

// The meetings page over AppModel.meetings: the layout, the sidebar's groups, rows, count and
// record control, the call offer, what the detail area shows, the recording view's status,
// controls and meters, the recording clock, and the menu's import. It holds only the search text;
// everything else is read from the recorder each time it changes, and every control calls one of
// the recorder's operations without waiting for it.
class MeetingsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // "welcome" or "list".
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    // Each {key, title, rows: [{id, title, subtitle, symbol, status, statusLabel, statusHelp, selected}]}.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool showsRecordControl READ showsRecordControl NOTIFY changed)
    Q_PROPERTY(bool recordPanel READ recordPanel NOTIFY changed)
    Q_PROPERTY(bool recordEnabled READ recordEnabled NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY changed)
    // "placeholder", "recording" or "detail".
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY changed)
    Q_PROPERTY(QString detailID READ detailID NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool callEnded READ callEnded NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    // Each {label, fraction, off, accessibleName}: "You", then "Call".
    Q_PROPERTY(QVariantList meters READ meters NOTIFY levelsChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    // The page is on screen: one kept made while another shows follows no recording's levels or
    // clock (each change would ask the window for a frame) and reads them again as it shows.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // "" while unknown.
    Q_PROPERTY(QString calendarLine READ calendarLine NOTIFY changed)
    Q_PROPERTY(QString calendarSymbol READ calendarSymbol NOTIFY changed)
    Q_PROPERTY(QStringList importFilters READ importFilters CONSTANT)

public:
    explicit MeetingsPageModel(QObject *parent = nullptr); // on the shared model and the view clock
    MeetingsPageModel(AppModel *model, Clock &clock, QObject *parent = nullptr);
    ~MeetingsPageModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString layout() const;
    QVariantList groups() const;
    bool noMatch() const;
    QString countText() const;
    bool signedIn() const;
    bool showsRecordControl() const;
    bool recordPanel() const;
    bool recordEnabled() const;
    bool startEnabled() const;
    bool offered() const;
    QString offerTitle() const;
    QString detailKind() const;
    QString detailID() const;
    QString statusText() const;
    bool paused() const;
    bool micMuted() const;
    bool pulsing() const;
    bool recording() const;
    bool callEnded() const;
    QString warning() const;
    QVariantList meters() const;
    QString clockText() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QString calendarLine() const;
    QString calendarSymbol() const;
    // The name filters of the import panel: the audio and video types the import decodes.
    static QStringList importFilters();

    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void showRecording();
    Q_INVOKABLE void record();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void keepRecording();
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void dismissOffer();
    // The panel's chosen file: the meetings page is shown and the import starts.
    Q_INVOKABLE void importFile(const QUrl &url);

    MeetingRecorder *recorder() const;

signals:
    void changed();
    void queryChanged();
    void levelsChanged();
    void clockChanged();
    void shownChanged();

private:
    void followClock();
    void recorderChanged();
    void recorderLevelsChanged();

    QPointer<AppModel> m_model;
    Clock &m_clock;
    QString m_query;
    std::unique_ptr<Repeater> m_tick;
    bool m_shown = true;
};

} // namespace marl
