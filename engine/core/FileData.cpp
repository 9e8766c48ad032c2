/*
 * Reads the built path's file whole, appending two zero bytes only when the read succeeds.
 */
#include "FileData.h"

#include "PathBuilder.h"

namespace Orvel {

FileData::FileData(const char* n, int root, size_t maxSize) : name(n), kind(FileKind(n)) {
    path = PathBuilder::Instance().Build(n, root);
    if (!ReadFilePath(path.CStr(), data, maxSize)) return;
    data.push_back(0);
    data.push_back(0);
}

}  // namespace Orvel
