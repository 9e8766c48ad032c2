// Particle files come from the resource folder: read any bytes as one. The
// registry holds one picture without GL under the name "star", so emitters
// that name it are built and simulated; the counts must stay within the pools
// and every particle a finite number. Drawing runs too (the render layer is
// not started, so nothing reaches GL).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/PathBuilder.h"
#include "engine/core/Resources.h"
#include "engine/render/ParticleEffect_Combi.h"
#include "engine/render/Texture.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A registry entry whose object is a picture made in memory.
class PictureEntry : public Orvel::Resource {
public:
    PictureEntry() : Orvel::Resource(Orvel::HashName("star"), "", Orvel::RootNone) {}
    ~PictureEntry() override { picture->Release(); }
    void ReleaseIfUnused() override {}
    bool Load() override { return true; }
    void Reset() override {}
    bool Restore() override { return true; }
    Orvel::ResourceObject* Object() const override { return picture; }
    int Kind() const override { return Orvel::ResourceTexture; }

private:
    Orvel::Texture2D* picture = new Orvel::Texture2D;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = Orvel::Resources::Instance().Append(std::make_unique<PictureEntry>());
    (void)registered;
    Orvel::ParticleEffect_Combi* group = new Orvel::ParticleEffect_Combi;
    if (!group->Load(reinterpret_cast<const char*>(data), size)) {
        Check(group->EmitterCount() == 0);
        group->Release();
        return 0;
    }
    Check(group->EmitterCount() <= Orvel::ParticleEffect_Combi::kMaxEmitters);
    group->Reset();
    const float steps[] = {0.016f, 0.016f, 0.25f, 1.0f, 0.0f, -1.0f, 1e30f, NAN, 0.05f};
    for (int round = 0; round < 3; ++round) {
        if (round == 1) group->Retrigger();
        if (round == 2) group->SetEmitting(false);
        for (float dt : steps) {
            group->Advance(dt);
            for (uint32_t i = 0; i < group->EmitterCount(); ++i) {
                const Orvel::ParticleEffect* e = group->EmitterAt(i);
                Check(e->Count() >= 0 && e->Count() <= e->configuration.maxParticles);
                for (int k = 0; k < e->Count(); ++k) {
                    const Orvel::Particle* p = e->ParticleAt(k);
                    Check(std::isfinite(p->position.x) && std::isfinite(p->position.y) && std::isfinite(p->size));
                }
            }
            group->Draw(10.0f, 20.0f, 0.5f);
        }
    }
    group->AdvanceTo(0.0f);
    group->AdvanceTo(100.0f);
    group->Release();
    return 0;
}
