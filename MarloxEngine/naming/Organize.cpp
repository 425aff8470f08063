#include "naming/Organize.h"

namespace marlox {

OrganizeSpec OrganizeSpec::mirroring() const {
    OrganizeSpec copy(folderFormat, std::string(), context, IgnoreRules::none, manifestName);
    copy.mirror = true;
    return copy;
}

}  // namespace marlox
