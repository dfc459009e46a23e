#include "Connector/ConnectorSetupOutput.h"

#include "Models/ApprovalNumber.h"
#include "Connector/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace marl::ConnectorSetupOutput {

using namespace ConnectorSetupEvents;

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

ConnectorSetupEvent parse(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (bytes.size() > maximumLineBytes)
        return Ignored{};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Ignored{};
    const QJsonObject object = doc.object();
    if (object.isEmpty())
        return Ignored{};

    if (object.value(QStringLiteral("phase")) == QJsonValue(QStringLiteral("download")))
        return Progress{ConnectorSetupStage::download};

    const QJsonValue type = object.value(QStringLiteral("type"));
    if (!type.isString())
        return Ignored{};
    const QString kind = type.toString();
    if (kind == QLatin1String("progress")) {
        const QJsonValue stage = object.value(QStringLiteral("stage"));
        if (!stage.isString())
            return Ignored{};
        if (const auto s = connectorSetupStageFromRaw(stage.toString()))
            return Progress{*s};
        return Ignored{};
    }
    if (kind == QLatin1String("approval_required")) {
        ApprovalRequired event;
        event.code = ApprovalNumber::valid(object.value(QStringLiteral("approvalCode")));
        const QJsonValue email = object.value(QStringLiteral("ownerEmail"));
        if (email.isString())
            event.ownerEmail = email.toString();
        return event;
    }
    if (kind == QLatin1String("result")) {
        if (auto result = ConnectorSetupResult::fromJson(object))
            return Finished{std::move(*result)};
        return Ignored{};
    }
    return Ignored{};
}

std::optional<QString> approvalNumber(const QString &pairOutput)
{
    static const QLatin1String marker("Matching number:");
    qsizetype start = 0;
    const qsizetype n = pairOutput.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineBreak(pairOutput.at(i)))
            continue;
        const QString piece = pairOutput.mid(start, i - start);
        start = i + 1;
        if (piece.isEmpty())
            continue;
        const QString trimmed = trimSpacesAndTabs(piece);
        if (!trimmed.startsWith(marker))
            continue;
        return ApprovalNumber::valid(QJsonValue(trimSpacesAndTabs(trimmed.mid(marker.size()))));
    }
    return std::nullopt;
}

} // namespace marl::ConnectorSetupOutput
