#pragma once
// Typed characters and the IME. The window backend queues every typed UTF-16 unit and keeps
// the composition flag as the OS reports them, between passes; once per pass the main loop
// takes the queue whole and edits the feedback form's focused text field with it and with the
// editing keys, and tells the backend where the IME's windows go.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_state.h"
#include "ui/ui_state.h"

namespace zarv {

// Units waiting for the next pass; more are dropped until it takes them.
inline constexpr size_t TYPED_QUEUE_LIMIT = 4096;
// Units of the clipboard's text read at the most.
inline constexpr size_t CLIPBOARD_UNIT_LIMIT = 4096;

// The process-wide queue of typed units, one mutex, filled only by the window backend.
void queue_typed_unit(uint16_t unit);
// UTF-8 text as its UTF-16 units, each counted against the same limit.
void queue_typed_utf8(std::string_view utf8);
// Everything queued, oldest first; the queue is left empty.
std::vector<uint16_t> take_typed_units();

// Set while an IME composition runs (written by the window backend, read by the main loop).
void set_ime_composing(bool on);
bool ime_composing();

enum class LoneSurrogate : uint8_t { Drop, Replace };
// A surrogate pair gives one character; an unpaired surrogate is dropped or becomes U+FFFD.
std::u32string decode_utf16(std::span<const uint16_t> units, LoneSurrogate lone);
// Invalid UTF-8 bytes become U+FFFD.
std::vector<uint16_t> encode_utf16(std::string_view utf8);
// The clipboard's text as its UTF-16 block holds it: up to the first zero unit, at most
// CLIPBOARD_UNIT_LIMIT units, unpaired surrogates as U+FFFD.
std::string clipboard_text_from_utf16(std::span<const uint16_t> units);

// Characters (scalar values) of valid UTF-8 text.
size_t char_count(std::string_view utf8);

// Delete, Ctrl+A and Ctrl+V with key repeat, on the focused field while the overlay is open.
// With Alt held too (AltGr on Windows) A and V are no chords: the character they type comes
// through typed_chars_pass.
// composing: a composition ran at the start of this pass or of the one before.
void editing_keys_pass(UiState& ui, const KeyState& keys, bool composing,
                       const std::function<std::optional<std::string>()>& clipboard);

// The units taken this pass, applied to the focused field while the overlay is open and no
// composition ran at the start of this pass; dropped otherwise. Clears, then maybe sets,
// submit_requested.
void typed_chars_pass(UiState& ui, std::span<const uint16_t> units, bool composing);

// Where the IME's composition window goes, at the end of the focused field's text, in client
// pixels: none while the overlay is closed, no field has the focus or the window is empty.
// The candidate list goes IME_CANDIDATE_DROP (window.h) pixels lower.
struct ImePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ImePoint&) const = default;
};
std::optional<ImePoint> ime_window_position(const UiState& ui, uint32_t W, uint32_t H);

}  // namespace zarv
