/*
 * Makes a GUID with the COM generator, formatted in braced form; empty on failure.
 */
#include "app/guid.h"

#include <objbase.h>

namespace tesselora {

std::wstring GenerateGUIDString() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        return {};
    }
    wchar_t buffer[40] = {};
    if (StringFromGUID2(guid, buffer, 40) == 0) {
        return {};
    }
    return buffer;
}

}  // namespace tesselora
