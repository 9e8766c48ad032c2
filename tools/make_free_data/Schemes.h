#pragma once
// Arena schemes (.SCH text) of the free data set.
#include <string>
#include <vector>

namespace FreeData {

struct SchemeFile {
    std::string fileName;  // e.g. "BASIC.SCH"
    std::string text;
};

std::vector<SchemeFile> MakeSchemes();

}  // namespace FreeData
