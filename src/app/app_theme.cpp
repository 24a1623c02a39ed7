#include "app/app.h"

namespace tesselora {

// Not yet: the app theme setting is not read; light is assumed.
bool App::IsLightTheme() const { return true; }

}  // namespace tesselora
