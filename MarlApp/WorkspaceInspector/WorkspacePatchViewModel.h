#pragma once

#include "WorkspaceInspector/WorkspacePatchRules.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marl {

// The patch view of one file: loads the diff whenever its request changes and shows only the
// load that answers the current request. Main thread only.
class WorkspacePatchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The inspector's views make their patch views.")
    Q_PROPERTY(bool inlineMode READ inlineMode CONSTANT)
    Q_PROPERTY(QString kind READ kind NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY contentChanged)
    Q_PROPERTY(QString note READ note NOTIFY contentChanged)
    Q_PROPERTY(QString noteTone READ noteTone NOTIFY contentChanged)

public:
    WorkspacePatchViewModel(WorkspaceAPI api, bool inlineMode, QObject *parent = nullptr);
    ~WorkspacePatchViewModel() override;

    // A new request cancels the load of the previous one and starts its own; the same again
    // reloads while the stored result stays shown.
    void setRequest(const WorkspaceFileReview::DiffRequest &request);
    const std::optional<WorkspaceFileReview::DiffRequest> &request() const { return m_request; }

    bool inlineMode() const { return m_inline; }
    QString kind() const;
    QString text() const { return m_content.text; }
    QVariantList lines() const;
    QString note() const { return m_content.note.value_or(QString()); }
    QString noteTone() const;

    static QString toneName(workspacepatch::Tone tone);

signals:
    void contentChanged();

private:
    void update();

    WorkspaceAPI m_api;
    bool m_inline;
    std::optional<WorkspaceFileReview::DiffRequest> m_request;
    std::optional<workspacepatch::Stored> m_stored;
    workspacepatch::Content m_content;
    std::shared_ptr<CancelSource> m_job;
};

} // namespace marl
