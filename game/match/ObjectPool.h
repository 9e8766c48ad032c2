#pragma once
// A pool of cell objects. Storage grows in blocks and is reused, so laying
// bombs and spreading flames allocates nothing once the pool has warmed up.
#include <cstddef>
#include <cstdint>
#include <new>

namespace GAME {

template <typename T, uint32_t BlockSize = 128>
class ObjectPool {
public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool() {
        // Live objects are plain data owned by nobody else once the pool goes.
        Block* b = blocks;
        while (b) {
            Block* n = b->next;
            delete b;
            b = n;
        }
    }

    // A default-constructed object, or null when the pool may not grow.
    T* Acquire() {
        if (!freeList && !Grow()) return nullptr;
        Slot* s = freeList;
        freeList = s->nextFree;
        ++live;
        return new (s->storage) T();
    }

    void Release(T* object) {
        if (!object) return;
        object->~T();
        Slot* s = reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(object) - offsetof(Slot, storage));
        s->nextFree = freeList;
        freeList = s;
        --live;
    }

    // Forgets every object at once (they hold nothing that needs a destructor)
    // and makes all storage free again; pointers to them are stale afterwards.
    void ReleaseAll() {
        freeList = nullptr;
        for (Block* b = blocks; b; b = b->next)
            for (uint32_t i = BlockSize; i-- > 0;) {
                b->slots[i].nextFree = freeList;
                freeList = &b->slots[i];
            }
        live = 0;
    }

    uint32_t Live() const { return live; }

    // Grows the storage to hold `count` objects in all (live and free);
    // false when the pool may not grow that far. Nothing else changes.
    bool Reserve(uint64_t count) {
        while (uint64_t(blockCount) * BlockSize < count)
            if (!Grow()) return false;
        return true;
    }

private:
    // One more block, its objects free.
    bool Grow() {
        if (blockCount >= kMaxBlocks) return false;
        Block* b = new (std::nothrow) Block();
        if (!b) return false;
        b->next = blocks;
        blocks = b;
        ++blockCount;
        for (uint32_t i = BlockSize; i-- > 0;) {
            b->slots[i].nextFree = freeList;
            freeList = &b->slots[i];
        }
        return true;
    }

    // 256 blocks of 128 objects are far more than an arena of 285 cells uses.
    static constexpr uint32_t kMaxBlocks = 256;

    struct Slot {
        alignas(T) unsigned char storage[sizeof(T)];
        Slot* nextFree = nullptr;
    };
    struct Block {
        Slot slots[BlockSize];
        Block* next = nullptr;
    };

    Block* blocks = nullptr;
    Slot* freeList = nullptr;
    uint32_t blockCount = 0;
    uint32_t live = 0;
};

}  // namespace GAME
