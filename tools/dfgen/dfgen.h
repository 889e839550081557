#pragma once
#include <string>

// Each writes `<folder>/ui/<name>.txt` and `<folder>/ui/<name>.dds`; false
// (with a message on stderr) on failure.
bool make_font_atlas(const std::string& ttf, const std::string& folder);  // font_sdf
bool make_icon_atlas(const std::string& folder);                          // icons_sdf
