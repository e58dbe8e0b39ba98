#pragma once

#include <string_view>

#include "tool/view/page_routes.h"

namespace kestrim::tool::view {

// A file of the page, compiled into the binary.
struct PageAsset {
    std::string_view contentType;
    std::string_view body;
};

PageAsset pageAsset(Route route);

}  // namespace kestrim::tool::view
