#include "panel/nav_artwork.h"

#include "main/background.h"

namespace zarv {

void install_nav_artwork() { nav_artwork_set(embedded_nav_artwork()); }

}  // namespace zarv
