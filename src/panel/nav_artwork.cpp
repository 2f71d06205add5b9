#include "panel/nav_artwork.h"

#include "embedded_assets.h"

namespace zarv {

NavArtwork embedded_nav_images() {
    NavArtwork images;
    for (size_t i = 0; i < images.size(); ++i) {
        const auto bytes = embedded_asset(NAV_ARTWORK_ASSETS[i]);
        images[i].assign(bytes.begin(), bytes.end());
    }
    return images;
}

void install_nav_artwork() { nav_artwork_set(embedded_nav_images()); }

}  // namespace zarv
