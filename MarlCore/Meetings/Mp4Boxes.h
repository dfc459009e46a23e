#pragma once

#include <QtGlobal>

namespace marl::mp4_boxes {

// Where the whole part of a fragmented MP4 file ends: after its last top-level box that the file
// holds in full, where a fragment's header box ("moof") counts only together with the box after
// it (its media data). A file cut inside a box (a write the disk refused) is valid again when cut
// back there. `fd` is read with pread, from 0 to `size`; 0 when not even the first box is whole.
qint64 wholeEnd(int fd, qint64 size);

} // namespace marl::mp4_boxes
