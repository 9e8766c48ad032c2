/*
 * Holds a process-wide list of manipulator pointers, created on first use, and runs the ones whose
 * kind matches on a picture.
 */
#include "TextureManipulators.h"

namespace Orvel {

Array<TextureManipulator*>& TextureManipulators::List() {
    static Array<TextureManipulator*> list;
    return list;
}

void TextureManipulators::Add(TextureManipulator* manipulator) {
    // Null and duplicate pointers are ignored, so a manipulator runs at most once per Apply.
    if (manipulator && List().IndexOf(manipulator) < 0) List().Add(manipulator);
}

void TextureManipulators::Remove(TextureManipulator* manipulator) {
    const int i = List().IndexOf(manipulator);
    if (i >= 0) List().DetachAt(static_cast<uint32_t>(i));
}

void TextureManipulators::Apply(Texture* texture, int kind, uint32_t width, uint32_t height, uint8_t* pixels) {
    // Kind 0 means no manipulation, so the list is not even looked at.
    if (kind == 0) return;
    Array<TextureManipulator*>& list = List();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i]->kind == kind) list[i]->Apply(texture, width, height, pixels);
}

}  // namespace Orvel
