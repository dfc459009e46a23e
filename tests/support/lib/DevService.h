#pragma once

#include <QObject>
#include <QTextStream>

#include <functional>

namespace marl {

class FakeService;

// The working endpoints of the development service, installed on a FakeService. Tests use it
// too when they want the whole local service rather than single scripted routes.
class DevService final : public QObject {
    Q_OBJECT
public:
    using Printer = std::function<void(const QString &line)>;

    // Lines meant for the developer (requests, e-mailed codes) go to `print` (stderr by default).
    explicit DevService(FakeService &service, Printer print = {}, QObject *parent = nullptr);

    FakeService &service() const { return m_service; }

private:
    void installHealth();

    FakeService &m_service;
    Printer m_print;
};

} // namespace marl
