#include "update/update_io.h"

namespace zarv {

UpdateIo default_update_io() { return {}; }

}  // namespace zarv
