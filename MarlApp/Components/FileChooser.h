#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QFileDialog;

namespace marl {

// A file or folder chooser for the views: the desktop's own dialog where its platform theme or
// portal offers one, else Qt's widget dialog, made whole for the keyboard and a reader (every
// control a Tab stop and named, Return on every button, filters by their short names). Qt
// Quick's own dialog could be mended from outside in none of these. It opens where the last
// chooser was left, at first in the home folder.
class FileChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY settingsChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY settingsChanged)
    Q_PROPERTY(Mode fileMode READ fileMode WRITE setFileMode NOTIFY settingsChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY settingsChanged)
    Q_PROPERTY(QString defaultSuffix READ defaultSuffix WRITE setDefaultSuffix NOTIFY settingsChanged)
    // Where it opens; empty: where the last chooser was left.
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY settingsChanged)
    // The file a save proposes: its name, in its folder where that folder is there.
    Q_PROPERTY(QUrl currentFile READ currentFile WRITE setCurrentFile NOTIFY settingsChanged)
    // Keeps the window from input while it shows.
    Q_PROPERTY(bool modal READ modal WRITE setModal NOTIFY settingsChanged)
    Q_PROPERTY(QUrl selectedFile READ selectedFile NOTIFY selectionChanged)
    Q_PROPERTY(QList<QUrl> selectedFiles READ selectedFiles NOTIFY selectionChanged)
    Q_PROPERTY(QUrl selectedFolder READ selectedFile NOTIFY selectionChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    enum Mode { OpenFile, OpenFiles, SaveFile, Folder };
    Q_ENUM(Mode)

    explicit FileChooser(QObject *parent = nullptr);
    ~FileChooser() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString acceptLabel() const { return m_acceptLabel; }
    void setAcceptLabel(const QString &label);
    Mode fileMode() const { return m_mode; }
    void setFileMode(Mode mode);
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList &filters);
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString &suffix);
    QUrl currentFolder() const { return m_currentFolder; }
    void setCurrentFolder(const QUrl &folder);
    QUrl currentFile() const { return m_currentFile; }
    void setCurrentFile(const QUrl &file);
    bool modal() const { return m_modal; }
    void setModal(bool modal);
    QUrl selectedFile() const { return m_selected.isEmpty() ? QUrl() : m_selected.first(); }
    QList<QUrl> selectedFiles() const { return m_selected; }
    bool visible() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();

    // The folder the next chooser without its own opens in.
    static QString lastFolder();

signals:
    void settingsChanged();
    void selectionChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    QString m_title;
    QString m_acceptLabel;
    Mode m_mode = OpenFile;
    QStringList m_nameFilters;
    QString m_defaultSuffix;
    QUrl m_currentFolder;
    QUrl m_currentFile;
    bool m_modal = true;
    QList<QUrl> m_selected;
    QPointer<QFileDialog> m_dialog;
};

} // namespace marl
