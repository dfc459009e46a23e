/*
 * Holds the current request, the last stored load and the content derived from both, and exposes
 * that content to QML. Setting a request cancels the running load and starts another, whose reply
 * is stored before the content is derived again. Views are notified only when the derived content
 * really differs.
 */
#include "WorkspaceInspector/WorkspacePatchViewModel.h"

#include <QPointer>
#include <QVariantMap>

namespace marl {

using workspacepatch::Content;
using workspacepatch::Tone;

WorkspacePatchViewModel::WorkspacePatchViewModel(WorkspaceAPI api, bool inlineMode, QObject *parent)
    : QObject(parent), m_api(std::move(api)), m_inline(inlineMode)
{
}

WorkspacePatchViewModel::~WorkspacePatchViewModel()
{
    // The load runs detached from this object, so it has to be told to stop.
    if (m_job)
        m_job->cancel();
}

void WorkspacePatchViewModel::setRequest(const WorkspaceFileReview::DiffRequest &request)
{
    if (m_job)
        m_job->cancel();
    // Request and job are replaced before the load starts, because a QCoro task runs at once up to
    // its first suspension.
    m_request = request;
    m_job = std::make_shared<CancelSource>();
    // Shows the state for the new request without waiting for the reply: loading for a different
    // request, the old result for a repeated one.
    update();
    workspacepatch::load(request, m_api,
                         [self = QPointer<WorkspacePatchViewModel>(this)](workspacepatch::Stored stored) {
                             if (!self)
                                 return;
                             self->m_stored = std::move(stored);
                             self->update();
                         },
                         m_job->token());
}

void WorkspacePatchViewModel::update()
{
    Content next = m_request ? workspacepatch::content(*m_request, m_inline, m_stored) : Content{};
    // A reload that brings the same diff ends here, so bound views aren't rebuilt.
    if (next == m_content)
        return;
    m_content = std::move(next);
    emit contentChanged();
}

QString WorkspacePatchViewModel::kind() const
{
    switch (m_content.kind) {
    case Content::Kind::loading:
        return QStringLiteral("loading");
    case Content::Kind::failure:
        return QStringLiteral("failure");
    case Content::Kind::binary:
        return QStringLiteral("binary");
    case Content::Kind::empty:
        return QStringLiteral("empty");
    case Content::Kind::preview:
        return QStringLiteral("preview");
    case Content::Kind::full:
        return QStringLiteral("full");
    }
    return QStringLiteral("loading");
}

QVariantList WorkspacePatchViewModel::lines() const
{
    // The tone is worked out on each read from the line's first characters: "+int x;" gives
    // success, "@@ -1,4 +1,6 @@" accent, and the single space of a blank line secondary.
    QVariantList out;
    for (const QString &line : m_content.lines)
        out.append(QVariantMap{{QStringLiteral("text"), line},
                               {QStringLiteral("tone"), toneName(workspacepatch::lineTone(line))}});
    return out;
}

QString WorkspacePatchViewModel::noteTone() const { return toneName(m_content.noteTone); }

QString WorkspacePatchViewModel::toneName(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return QStringLiteral("success");
    case Tone::danger:
        return QStringLiteral("danger");
    case Tone::accent:
        return QStringLiteral("accent");
    case Tone::warning:
        return QStringLiteral("warning");
    case Tone::ink:
        return QStringLiteral("ink");
    // Shares the return below the switch, which also serves as the fallback.
    case Tone::secondary:
        break;
    }
    return QStringLiteral("secondary");
}

} // namespace marl
