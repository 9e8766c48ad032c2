// Arbitrary bytes as "leaderboards.dat" and as "tutorials.dat". The bytes are
// tried as they are and inside the protected envelope (so the score reader
// itself is reached). Whatever the score reader accepts must be written so
// that reading it back gives the very same tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/app/Leaderboards.h"
#include "engine/app/Tutorials.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/Settings.h"

namespace {

// Every table of a that holds scores is in b with the same scores (the file
// holds entries only: a registered table without any is not written).
void Check(const Orvel::Leaderboards& a, const Orvel::Leaderboards& b) {
    for (uint32_t i = 0; i < a.TableCount(); ++i) {
        const Orvel::Leaderboard_Table* x = a.TableAt(i);
        if (x->entries.Count() == 0) continue;
        const Orvel::Leaderboard_Table* y = b.FindTable(x->id);
        if (!y || x->entries.Count() != y->entries.Count()) std::abort();
        if (x->entries.Count() > Orvel::Leaderboards::kMaxEntriesPerTable) std::abort();
        for (uint32_t k = 0; k < x->entries.Count(); ++k) {
            const Orvel::Leaderboard_TableEntry* e = x->entries[k];
            const Orvel::Leaderboard_TableEntry* f = y->entries[k];
            if (e->score != f->score || e->date != f->date || !e->name.Equals(f->name) || e->check != f->check)
                std::abort();
            if (e->check != Orvel::Leaderboards::CheckValue(e->name.CStr(), e->score)) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    Orvel::Settings settings;

    Orvel::Leaderboards plain(settings);
    plain.LoadFromBytes(bytes, size);

    Orvel::StringDynA wrapped;
    wrapped.Set(bytes, static_cast<int>(size));
    Orvel::Protect(wrapped, (size & 1) != 0);
    Orvel::Leaderboards first(settings);
    first.AddTable(1, "one");
    first.AddAchievement(2);
    if (first.LoadFromBytes(wrapped.CStr(), wrapped.Length())) {
        Orvel::StringDynA text;
        first.BuildText(text);
        Orvel::Protect(text, true);
        Orvel::Leaderboards second(settings);
        if (!second.LoadFromBytes(text.CStr(), text.Length())) std::abort();
        Check(first, second);
        Check(second, first);
    }

    Orvel::Tutorials& tutorials = Orvel::Tutorials::Instance();
    if (tutorials.Count() == 0) {
        for (uint32_t id = 0; id < 8; ++id) {
            auto item = std::make_unique<Orvel::Tutorial_Item>();
            item->id = id;
            tutorials.Add(std::move(item));
        }
    }
    if (!tutorials.LoadFromBytes(bytes, size))
        for (uint32_t id = 0; id < 8; ++id)
            if (tutorials.Find(id)->shown) std::abort();
    return 0;
}
