// The connector's files, the set-up script's output lines and a pasted Grok set-up reply, as the
// application reads them.
#include "Connector/ConnectorBundleMarker.h"
#include "Connector/ConnectorConfigFile.h"
#include "Connector/ConnectorSetupOutput.h"
#include "Connector/ConnectorStatusFile.h"
#include "Connector/GrokSetup.h"
#include "Connector/LineBuffer.h"
#include "Connector/SemanticVersion.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)marl::ConnectorConfigFile::decode(bytes);
    if (const auto status = marl::ConnectorStatusFile::decode(bytes))
        (void)status->isFresh(QDateTime::fromMSecsSinceEpoch(0), [](qint32) { return true; });
    (void)marl::ConnectorBundleMarker::decode(bytes);
    const QString text = QString::fromUtf8(bytes);
    (void)marl::ConnectorSetupOutput::parse(text);
    (void)marl::ConnectorSetupOutput::approvalNumber(text);
    (void)marl::SemanticVersion::parse(text);
    (void)marl::GrokSetup::read(text);
    marl::LineBuffer lines(64);
    const qsizetype half = bytes.size() / 2;
    (void)lines.append(QByteArrayView(bytes).first(half));
    (void)lines.append(QByteArrayView(bytes).sliced(half));
    (void)lines.finish();
    return 0;
}
