#pragma once

#include "Chat/MarlSavedNote.h"

#include <optional>

namespace marl {

// The state of one note's preview, kept by the chat store per note id.
struct MarlNotePreview {
    enum class State {
        loaded,      // the note as last read
        stale,       // a later read failed; this earlier copy is shown
        loading,     // a read is in flight and no copy is known
        unavailable, // the service reports that the note does not exist
        failed,      // the read failed and no copy is shown
    };

    State state = State::loading;
    std::optional<MarlSavedNote> note; // for loaded and stale only

    static MarlNotePreview loaded(MarlSavedNote n) { return {State::loaded, std::move(n)}; }
    static MarlNotePreview stale(MarlSavedNote n) { return {State::stale, std::move(n)}; }
    static MarlNotePreview loadingState() { return {State::loading, std::nullopt}; }
    static MarlNotePreview unavailable() { return {State::unavailable, std::nullopt}; }
    static MarlNotePreview failed() { return {State::failed, std::nullopt}; }

    bool showsNote() const { return state == State::loaded || state == State::stale; }

    bool operator==(const MarlNotePreview &) const = default;
};

QString rawValue(MarlNotePreview::State state);

} // namespace marl
