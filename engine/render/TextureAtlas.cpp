/*
 * Gathers small pictures into one shared atlas texture. Add copies a picture into a new entry in
 * the atlas's list and returns a Texture2D_FromAtlas view of it. PackEntries later places every
 * entry that still holds pixels with PackAtlas, stores each one's position and texture rectangle,
 * and frees those pixel copies. A view binds the atlas and sets its entry's rectangle. Clear cuts
 * the entries loose from the atlas, so views left over bind nothing.
 */
#include "TextureAtlas.h"

#include "ImageOps.h"
#include "RAL.h"

namespace Orvel {

Texture2D_FromAtlas::Texture2D_FromAtlas(TextureAtlas_Entry* e) { entry = e; }

bool Texture2D_FromAtlas::Bind() {
    TextureAtlas_Entry* e = entry.Get();
    // Fails once Clear has detached the entry, or when the atlas cannot bind.
    if (!e || !e->atlas || !e->atlas->Bind()) return false;
    RAL::TextureRect rect;
    rect.u = e->u;
    rect.v = e->v;
    rect.du = e->du;
    rect.dv = e->dv;
    RAL::SetTextureRect(rect);
    return true;
}

// The picture's own size, not the atlas's.
uint32_t Texture2D_FromAtlas::Width() const { return entry ? entry->width : 0; }
uint32_t Texture2D_FromAtlas::Height() const { return entry ? entry->height : 0; }

TextureAtlas::~TextureAtlas() { TextureAtlas::Clear(); }

bool AllPixelsOpaque(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t stride) {
    // Stride is in pixels, so each row starts stride*4 bytes after the previous one. Only the
    // alpha byte of each pixel is read.
    if (!rgba || width == 0 || height == 0 || stride < width) return false;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* px = rgba + static_cast<size_t>(y) * stride * 4 + 3;
        for (uint32_t x = 0; x < width; ++x, px += 4)
            if (*px != 255) return false;
    }
    return true;
}

SmartPointer<Texture2D_FromAtlas> TextureAtlas::Add(const uint8_t* pixels, uint32_t width, uint32_t height) {
    SmartPointer<Texture2D_FromAtlas> result;
    if (!pixels || !PictureSizeAcceptable(width, height)) return result;
    TextureAtlas_Entry* e = new TextureAtlas_Entry;
    e->width = width;
    e->height = height;
    // Example: 16 x 8 gives 128 pixels and 512 bytes.
    e->pixelCount = width * height;
    e->byteCount = width * height * 4;
    e->pixels.assign(pixels, pixels + static_cast<size_t>(e->byteCount));
    e->opaque = AllPixelsOpaque(pixels, width, height, width);
    e->atlas = this;
    // The entry's index is its position in the list before it is added.
    e->index = entries.Count();
    if (!entries.Add(e)) {
        e->Release();
        return result;
    }
    return MakeRefCounted<Texture2D_FromAtlas>(e);
}

bool Texture2D_FromAtlas::Opaque() const {
    const TextureAtlas_Entry* e = entry.Get();
    // Opacity is reported only while the entry is still in an atlas that extrudes.
    return e && e->opaque && e->atlas && e->atlas->extrude;
}

SmartPointer<Texture2D_FromAtlas> TextureAtlas::Get(uint32_t index) {
    if (index >= entries.Count()) return SmartPointer<Texture2D_FromAtlas>();
    // Each call makes a new view of the same entry.
    return MakeRefCounted<Texture2D_FromAtlas>(entries[index]);
}

void TextureAtlas::Clear() {
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        entries[i]->atlas = nullptr;
        // Swapping with an empty vector releases the pixel memory, not just the contents.
        std::vector<uint8_t>().swap(entries[i]->pixels);
    }
    entries.Clear();
    ReleaseGL();
}

AtlasPackOptions TextureAtlas::PackOptions() const {
    AtlasPackOptions o;
    o.cellSize = cellSize;
    o.border = border;
    o.resizeMode = resizeMode;
    o.growMode = growMode;
    o.growPowerOfTwo = growPowerOfTwo;
    o.extrude = extrude;
    return o;
}

bool TextureAtlas::PackEntries(AtlasPackResult& out) {
    std::vector<AtlasPackItem> items;
    std::vector<TextureAtlas_Entry*> owners;
    items.reserve(entries.Count());
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        TextureAtlas_Entry* e = entries[i];
        // Entries packed before have no pixels left and are skipped, so each pass places only new
        // pictures.
        if (e->pixels.empty()) continue;
        AtlasPackItem item;
        item.width = e->width;
        item.height = e->height;
        item.pixels = e->pixels.data();
        // The index refers to owners, so results map back to entries whatever the order PackAtlas
        // handles them in.
        item.index = static_cast<uint32_t>(owners.size());
        items.push_back(item);
        owners.push_back(e);
    }
    if (items.empty()) return false;
    std::vector<AtlasPackItem*> order(items.size());
    for (size_t i = 0; i < items.size(); ++i) order[i] = &items[i];
    // When packing fails, the entries keep their pixels for a later pass.
    if (!PackAtlas(order.data(), static_cast<uint32_t>(order.size()), PackOptions(), out)) return false;
    for (const AtlasPackItem& item : items) {
        TextureAtlas_Entry* e = owners[item.index];
        e->x = item.x;
        e->y = item.y;
        e->u = item.u;
        e->v = item.v;
        e->du = item.du;
        e->dv = item.dv;
        std::vector<uint8_t>().swap(e->pixels);
    }
    return true;
}

}  // namespace Orvel
