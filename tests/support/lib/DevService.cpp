#include "DevService.h"

#include "FakeService.h"

#include <cstdio>

namespace marl {

DevService::DevService(FakeService &service, Printer print, QObject *parent)
    : QObject(parent), m_service(service), m_print(std::move(print))
{
    if (!m_print) {
        m_print = [](const QString &line) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
            std::fflush(stderr);
        };
    }
    connect(&m_service, &FakeService::requestReceived, this, [this](const RecordedRequest &request) {
        m_print(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.rawPath)));
    });
    installHealth();
}

void DevService::installHealth()
{
    m_service.route("GET", QStringLiteral("/health"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
}

} // namespace marl
