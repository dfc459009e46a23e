// fuzz-libs: MarlUpdateRelaunchCore
// The relaunch helper's readers of outside text: its process id argument, build comparison and
// the manifest it reads from the build folder.
#include "BackgroundRelaunch.h"
#include "InstalledBuild.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl::relaunch;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto manifest = manifestObject(bytes))
        (void)InstalledBuild::fromManifest(*manifest);
    const QString text = QString::fromUtf8(bytes);
    (void)BackgroundRelaunch::processIdentifier(text);
    const qsizetype half = text.size() / 2;
    const int order = BackgroundRelaunch::compareNumerically(text.left(half), text.mid(half));
    if (order != -BackgroundRelaunch::compareNumerically(text.mid(half), text.left(half)))
        __builtin_trap();
    return 0;
}
