#pragma once

#include <QString>

namespace marl::ShellQuote {

// One word for a POSIX shell: single-quoted, each "'" written as '\''. Every character reaches
// the command literally; the empty text becomes ''.
QString word(const QString &text);

} // namespace marl::ShellQuote
