#pragma once
// The horizontal situation indicator: artwork face, compass card turned by the heading, heading
// bug, course pointer with deviation bar, TO/FROM window, NAV and HDG warning flags and the
// glideslope pointer.
#include <cstdint>
#include <span>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/sprite.h"

namespace zarv {

// Instrument radius relative to the placement's.
inline constexpr double HSI_RADIUS_SCALE = 1.037;
// Side of the face and card artwork, in instrument radii.
inline constexpr double HSI_ARTWORK_SIZE = 2.783;
// The card image is shown only in this ring, in instrument radii.
inline constexpr double HSI_CARD_INNER = 0.645;
inline constexpr double HSI_CARD_OUTER = 0.97;

// The face picture, which stands still: drawn once into the background, under what draw_hsi
// draws.
void draw_hsi_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const LayoutRect& rect, const DialPlacement& placement);
// The card and everything over it.
void draw_hsi(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
              const LayoutRect& rect, const DialPlacement& placement, const InstrumentValues& values);

// The card ring resampled from the unrotated card (north at the top of the image) turned so that
// heading_deg stands at the top; centred on (cx, cy), instrument radius rh. Reads only texels
// inside the card, whatever its side.
// `packed`, when it holds the card's side x side texels, gives each texel's colour with its alpha
// in the top byte: samplers that read both at once take them from there.
void draw_hsi_card(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const Sprite& card, double cx, double cy, double rh, double heading_deg,
                   std::span<const uint32_t> packed = {});

}  // namespace zarv
