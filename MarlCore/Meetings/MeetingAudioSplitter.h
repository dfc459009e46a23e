#pragma once

#include <QList>

#include <optional>
#include <span>
#include <vector>

namespace marl {

// Cuts one track's 16 kHz samples into numbered parts at the quietest 50 ms window near the end
// of each part, dropping stretches without speech. Live parts (recording) are 4 to 5 s long,
// others (import) 20 to 29 s. A plain value: whoever shares one between threads guards it.
struct MeetingAudioSplitter {
    struct Part {
        qint64 index = 0;
        double start = 0; // seconds into the stream
        std::vector<qint16> samples;

        bool operator==(const Part &) const = default;
    };

    explicit MeetingAudioSplitter(bool live) : live(live) {}

    std::vector<qint16> pending;
    qint64 pendingStart = 0; // samples of the stream before `pending`
    qint64 nextIndex = 0;
    bool live;

    QList<Part> append(std::span<const qint16> samples);
    // The rest as a last part when it qualifies; leaves the splitter empty.
    QList<Part> finish();
    double duration() const;

private:
    std::optional<Part> take(qsizetype count);
};

} // namespace marl
