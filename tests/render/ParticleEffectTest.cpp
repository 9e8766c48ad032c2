// Particle effects: the file reader (ranges, flags, group elements,
// includes, refusals), emission and ageing as the layouts rely on them,
// determinism from the layout clock, and drawing on a real GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "RecordingBackend.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "engine/core/TextIncludes.h"
#include "engine/render/ParticleEffect_Combi.h"
#include "engine/render/PngCodec.h"
#include "engine/render/RenderResources.h"
#include "engine/render/SpriteAnimation.h"

namespace {

using Orvel::ParticleEffect;
using Orvel::ParticleEffect_Combi;

// Pictures and text files of these tests go under the particles folder of XDG_DATA_HOME, as the
// test environment sets it.
std::string TempDir() { return std::string(std::getenv("XDG_DATA_HOME")) + "/particles/"; }

// An ASSERT in a void helper returns only from the helper; the calling test goes on and reports
// the failure afterwards.
void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(Orvel::CreateFolderFor(path.c_str()));
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), text.data(), text.size()));
}

// Registers a picture under a name (a soft white disc unless pixels are given).
void RegisterPicture(const char* name, const std::string& file, const std::vector<uint8_t>* given = nullptr,
                     uint32_t side = 16) {
    std::vector<uint8_t> pixels;
    if (given) {
        // Given pixels must hold side * side * 4 bytes, since they are encoded as a picture of
        // that side.
        pixels = *given;
    } else {
        pixels.resize(side * side * 4);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                // dx and dy are the pixel centre's offset from the picture centre in units of the
                // side, and d doubles the distance so the rim is at d = 1; for side 16, pixel (8,
                // 8) gives d of about 0.088 and alpha of about 253, while the corners get 0.
                const float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
                const uint8_t a = static_cast<uint8_t>(d >= 1.0f ? 0 : 255 * (1.0f - d * d));
                uint8_t* p = &pixels[(y * side + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = a;
            }
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(Orvel::EncodePngRgba(pixels.data(), side, side, 6, png));
    const std::string path = TempDir() + file;
    ASSERT_TRUE(Orvel::CreateFolderFor(path.c_str()));
    ASSERT_TRUE(Orvel::WriteFileAtomic(path.c_str(), png.data(), png.size()));
    // The written file is registered as a texture resource under the name; Register gives null on
    // failure.
    ASSERT_NE(Orvel::Resources::Instance().Register(name, path.c_str(), Orvel::ResourceTexture), nullptr);
}

// An effect file of one emitter with the "spark" texture and the given elements.
std::string OneEmitter(const std::string& elements, const std::string& outside = "") {
    // outside is placed before the effect element, where group-level elements such as a group
    // offset or scale are read.
    return "<particles>" + outside + "<effect><texture_file_name value=\"spark.png\"/>" + elements +
           "</effect></particles>";
}

class ParticleTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        rendertest::RenderTest::SetUp();
        Orvel::RegisterRenderResourceKinds();
        // Resources is process-wide, so spark is written and registered only the first time a test
        // in this process needs it.
        if (!Orvel::Resources::Instance().Find(Orvel::HashName("spark"))) RegisterPicture("spark", "spark.png");
    }

    // A loaded group, emitting from a reset (as "!enable" after loading does not rewind).
    static Orvel::SmartPointer<ParticleEffect_Combi> Load(const std::string& text, bool start = true) {
        Orvel::SmartPointer<ParticleEffect_Combi> group(new ParticleEffect_Combi);
        group->Release();
        EXPECT_TRUE(group->Load(text.data(), text.size())) << text;
        // Reset starts emission from the beginning; Load(text, false) leaves the group exactly as
        // loaded.
        if (start) group->Reset();
        return group;
    }
};

// ---- reading ------------------------------------------------------------

TEST_F(ParticleTest, ReadsRangesVectorsColoursAndDerivedFlags) {
    auto g =
        Load(OneEmitter("<max_particles value=\"7\"/><emitter_rate value=\"12.9\"/><anim_speed value=\"50\"/>"
                        "<emitter_position value=\" 1, 2 ,3\"/><emitter_size value=\"4\"/><life_time value=\"2\"/>"
                        "<start_color value=\"#10203040\" value2=\"#102030\"/><end_color value=\"#FF0000FF\"/>"
                        "<start_direction value=\"1,0,0\" value2=\"0,1,0\"/><start_speed value=\"2\" value2=\"3\"/>"
                        "<end_size value=\"3\" value2=\"3.5\"/><keep_order/><local_space/><flicker value=\"1\"/>"
                        "<unknown_thing value=\"9\"/>",
                        "<emitter_position value=\"10,20,30\"/>"));
    ASSERT_EQ(g->EmitterCount(), 1u);
    const Orvel::ParticleConfiguration& c = g->EmitterAt(0)->configuration;
    EXPECT_EQ(c.maxParticles, 7);
    EXPECT_EQ(c.emitRate, 12.0f);  // an integer
    EXPECT_FLOAT_EQ(c.animSpeed, 0.5f);
    EXPECT_FLOAT_EQ(c.emitterPosition.x, 11.0f);  // plus the group offset read before
    EXPECT_FLOAT_EQ(c.emitterPosition.y, 22.0f);
    EXPECT_FLOAT_EQ(c.emitterPosition.z, 33.0f);
    EXPECT_EQ(c.emitterSize.x, 4.0f);
    EXPECT_EQ(c.emitterSize.y, 0.0f);
    EXPECT_EQ(c.lifeTime.first, 2.0f);
    EXPECT_EQ(c.lifeTime.second, 0.0f);          // a missing value2 reads as 0
    EXPECT_EQ(c.startColor.second.a, 255);       // colour components not given are 255
    EXPECT_EQ(c.startColor.first.a, 0x40 + 64);  // flicker 1 brightens once
    EXPECT_EQ(c.endColor.second.r, 255);
    EXPECT_EQ(c.endColor.second.a, 255);
    // start_direction 1,0,0 times start_speed 2, and 0,1,0 times 3.
    EXPECT_FLOAT_EQ(c.startDirection.first.x, 2.0f);  // direction times speed
    EXPECT_FLOAT_EQ(c.startDirection.second.y, 3.0f);
    // EXPECT_EQ compares the whole word, so neither the unknown element nor any other value read
    // may add a flag beyond these.
    const uint32_t want = Orvel::ParticleKeepOrder | Orvel::ParticleLocalSpace | Orvel::ParticleStartColourRange |
                          Orvel::ParticleEndColourRange | Orvel::ParticleStartVelocityRange |
                          Orvel::ParticleVelocityChanges | Orvel::ParticleEndSizeRange | Orvel::ParticleSizeChanges |
                          Orvel::ParticleAngleRange | Orvel::ParticleLifeRange | Orvel::ParticleColourChanges |
                          Orvel::ParticleFadesIn | Orvel::ParticleFades | Orvel::ParticleActive |
                          Orvel::ParticleEmitting;
    EXPECT_EQ(c.flags, want);
    EXPECT_EQ(g->Total(), 7);
}

TEST_F(ParticleTest, GroupElementsScaleSwapAndSpeed) {
    const std::string emitter =
        "<effect><texture_file_name value=\"spark\"/><emitter_position value=\"1,2,3\"/>"
        "<emitter_size value=\"1,1,1\"/><start_size value=\"1\" value2=\"2\"/>"
        "<start_acceleration value=\"0,1,0\" value2=\"0,2,0\"/><start_speed value=\"1\" value2=\"1\"/></effect>";
    // scale_all after the emitters doubles what they hold; placed before them it changes nothing,
    // so group elements act only on emitters already read.
    auto scaled = Load("<p>" + emitter + emitter + "<scale_all value=\"2\"/><anim_speed value=\"50\"/></p>");
    auto before = Load("<p><scale_all value=\"2\"/>" + emitter + emitter + "</p>");
    ASSERT_EQ(scaled->EmitterCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const auto& c = scaled->EmitterAt(i)->configuration;
        // emitter_position z 3 becomes 6, start_size 2 becomes 4, acceleration y 2 becomes 4 and
        // speed 1 becomes 2.
        EXPECT_FLOAT_EQ(c.emitterPosition.z, 6.0f);
        EXPECT_FLOAT_EQ(c.startSize.second, 4.0f);
        EXPECT_FLOAT_EQ(c.startAcceleration.second.y, 4.0f);
        EXPECT_FLOAT_EQ(c.startDirection.first.y, 2.0f);  // speed doubled
        const auto& b = before->EmitterAt(i)->configuration;
        EXPECT_FLOAT_EQ(b.emitterPosition.z, 3.0f);
        EXPECT_FLOAT_EQ(b.startSize.second, 2.0f);
    }
    EXPECT_FLOAT_EQ(scaled->animSpeed, 0.5f);

    // swap_axis 0 and 2 turns position 1,2,3 into 3,2,1, scale_axis 1 by -1 negates y, and the
    // axis index 7 changes none of the checked values.
    auto swapped = Load("<p>" + emitter +
                        "<swap_axis value=\"0\" value2=\"2\"/><scale_axis value=\"1\" value2=\"-1\"/>"
                        "<scale_axis value=\"7\" value2=\"100\"/></p>");
    const auto& c = swapped->EmitterAt(0)->configuration;
    EXPECT_FLOAT_EQ(c.emitterPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(c.emitterPosition.y, -2.0f);
    EXPECT_FLOAT_EQ(c.emitterPosition.z, 1.0f);
    EXPECT_FLOAT_EQ(c.startAcceleration.second.y, -2.0f);

    // "anim_speed" 50 on the group halves the speed of every emitter.
    auto full = Load("<p>" + emitter + "</p>");
    // full runs 10 steps of 0.1 s at full speed and scaled 10 steps of 0.2 s at half speed: both
    // reach 1 s and have spawned the same number of particles.
    for (int i = 0; i < 10; ++i) {
        full->Advance(0.1f);
        scaled->Advance(0.2f);
    }
    EXPECT_NEAR(full->EmitterAt(0)->elapsed, scaled->EmitterAt(0)->elapsed, 1e-4f);
    EXPECT_EQ(full->EmitterAt(0)->spawnSerial, scaled->EmitterAt(0)->spawnSerial);
}

TEST_F(ParticleTest, RefusedFilesLeaveNoEmitters) {
    // The effect file is put in its protected form; flipping bits of one byte (XOR 0x11 at index
    // 2) must make Load refuse it.
    Orvel::StringDynA envelope(OneEmitter("").c_str());
    Orvel::Protect(envelope, true);
    std::string damaged(envelope.CStr(), envelope.Length());
    damaged[2] = static_cast<char>(damaged[2] ^ 0x11);
    std::string manyEmitters = "<p>";
    for (int i = 0; i < 40; ++i) manyEmitters += "<effect/>";
    std::string bigPools = "<p>";
    for (int i = 0; i < 5; ++i) bigPools += "<effect><max_particles value=\"8192\"/></effect>";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"damaged envelope", damaged},
        {"negative pool", OneEmitter("<max_particles value=\"-1\"/>")},
        {"too many emitters", manyEmitters + "</p>"},
        {"pools too large together", bigPools + "</p>"},
    };
    // Each refused load must leave the group empty, with no part of the file kept.
    for (const auto& c : cases) {
        ParticleEffect_Combi g;
        EXPECT_FALSE(g.Load(c.text.data(), c.text.size())) << c.what;
        EXPECT_EQ(g.EmitterCount(), 0u) << c.what;
    }

    // An intact envelope reads; a pool beyond one draw's quads is cut to it.
    ParticleEffect_Combi ok;
    // Load accepts the intact protected form as it would the plain text.
    ASSERT_TRUE(ok.Load(envelope.CStr(), envelope.Length()));
    EXPECT_EQ(ok.EmitterCount(), 1u);
    const std::string huge = OneEmitter("<max_particles value=\"99999999999\"/>");
    // Loading again into the same group replaces what it held; an over-large pool is clamped to
    // kMaxParticles, not refused.
    ASSERT_TRUE(ok.Load(huge.data(), huge.size()));
    EXPECT_EQ(ok.EmitterAt(0)->configuration.maxParticles, ParticleEffect::kMaxParticles);
}

TEST_F(ParticleTest, MissingTextureLeavesTheEmitterInert) {
    const std::string text =
        "<p><effect><texture_file_name value=\"no_such_picture.png\"/></effect>"
        "<effect><texture_file_name value=\"spark.png\"/></effect></p>";
    // The first emitter names a picture that does not exist, the second the registered spark.
    auto g = Load(text);
    EXPECT_FALSE(g->AllTexturesFound());
    ParticleEffect* inert = g->EmitterAt(0);
    EXPECT_TRUE(inert->IsInert());
    g->SetEmitting(true);
    g->Retrigger();
    g->Reset();
    // The inert emitter stays empty through enabling, a retrigger, a reset and 1 s of ageing,
    // while its neighbour in the same group emits.
    for (int i = 0; i < 20; ++i) g->Advance(0.05f);
    EXPECT_EQ(inert->Count(), 0);
    EXPECT_GT(g->EmitterAt(1)->Count(), 0);
}

TEST_F(ParticleTest, IncludesAreExpandedAndBounded) {
    // The resource root is saved and the override pointed at the temporary res folder so that
    // #include names resolve there; it is put back at the end.
    const Orvel::StringDynA oldRoot(Orvel::PathBuilder::Instance().Root(Orvel::RootResources));
    const std::string root = TempDir() + "res/";
    WriteText(root + "part.xml", "<emitter_rate value=\"33\"/>");
    WriteText(root + "self.xml", "#include self.xml\n");
    Orvel::PathBuilder::SetResourceFolderOverride(root.c_str());
    // part.xml sets emitter_rate to 33; missing.xml is skipped and the load still succeeds with
    // its one emitter.
    const std::string withInclude = OneEmitter("\n#include part.xml\n#include missing.xml\n");
    auto g = Load(withInclude);
    ASSERT_EQ(g->EmitterCount(), 1u);
    EXPECT_EQ(g->EmitterAt(0)->configuration.emitRate, 33.0f);
    // The layouts' include stage: a file including itself stops at the
    // count cap, a name leaving the folder fails the file.
    struct Bad {
        const char* text;
        Orvel::TextIncludeStatus status;
    };
    // With at most 8 includes, self.xml including itself fails as TooMany, and a name with ..
    // fails as UnsafeName.
    Orvel::TextIncludeLimits limits;
    limits.maxIncludes = 8;
    limits.maxTextSize = 4096;
    for (const Bad& bad : {Bad{"#include self.xml\n", Orvel::TextIncludeStatus::TooMany},
                           Bad{"#include ../part.xml\n", Orvel::TextIncludeStatus::UnsafeName}}) {
        Orvel::StringDynA text(bad.text);
        EXPECT_EQ(Orvel::ExpandTextIncludes(text, limits), bad.status) << bad.text;
        EXPECT_STREQ(text.CStr(), bad.text);  // left as it was
        Orvel::SmartPointer<ParticleEffect_Combi> refused(new ParticleEffect_Combi);
        refused->Release();
        const std::string file = OneEmitter(bad.text);
        // Either status makes the whole effect file fail to load, leaving no emitter.
        EXPECT_FALSE(refused->Load(file.data(), file.size())) << bad.text;
        EXPECT_EQ(refused->EmitterCount(), 0u);
    }
    // Without this, later tests in the process would look for resources in the temporary folder.
    Orvel::PathBuilder::SetResourceFolderOverride(oldRoot.CStr());
}

// ---- emission and ageing --------------------------------------------------

TEST_F(ParticleTest, EmissionRateCarriesTheRemainder) {
    // At 10 a second, 0.25 s owes 2.5 particles: 2 are emitted and 0.5 is carried; the next 0.25 s
    // owes 2.5 + 0.5 = 3, making 5.
    auto g = Load(OneEmitter("<emitter_rate value=\"10\"/><life_time value=\"10\" value2=\"10\"/>"));
    ParticleEffect* e = g->EmitterAt(0);
    g->Advance(0.25f);
    EXPECT_EQ(e->Count(), 2);
    EXPECT_NEAR(e->emitAccumulator, 0.5f, 1e-5f);
    g->Advance(0.25f);
    EXPECT_EQ(e->Count(), 5);
    EXPECT_EQ(g->Total(), 5);
}

TEST_F(ParticleTest, DelayHoldsEmissionAndAgeing) {
    auto g = Load(OneEmitter("<emitter_rate value=\"10\"/><emitter_delay value=\"1\"/>"));
    ParticleEffect* e = g->EmitterAt(0);
    // The delay shows as a negative elapsed time that counts up to 0 before anything is emitted or
    // aged.
    EXPECT_FLOAT_EQ(e->elapsed, -1.0f);
    // Nine steps of 0.1 s leave elapsed near -0.1, still inside the delay.
    for (int i = 0; i < 9; ++i) g->Advance(0.1f);
    EXPECT_EQ(e->Count(), 0);
    EXPECT_LT(e->elapsed, 0.0f);
    g->Advance(0.3f);  // the step that ends the delay emits for its whole length
    // 0.3 s at 10 a second is 3 particles.
    EXPECT_EQ(e->Count(), 3);
}

TEST_F(ParticleTest, FullPoolEmitsNothingUnlessParticlesAreReplaced) {
    for (bool replace : {false, true}) {
        auto g = Load(OneEmitter(std::string("<max_particles value=\"5\"/><emitter_rate value=\"10\"/>"
                                             "<life_time value=\"100\" value2=\"100\"/>") +
                                 (replace ? "<replace_particles/>" : "")));
        ParticleEffect* e = g->EmitterAt(0);
        // 0.5 s at 10 a second fills the pool of 5.
        g->Advance(0.5f);
        ASSERT_EQ(e->Count(), 5);
        const uint32_t serials = e->spawnSerial;
        g->Advance(0.2f);  // two more are due
        EXPECT_EQ(e->Count(), 5);
        // No serial is used while the pool is full, with or without replacement.
        EXPECT_EQ(e->spawnSerial, serials);
        int killed = 0;
        // A remaining life of 0 or less marks a particle for replacement; 0.2 s at 10 a second
        // makes 2 due, so at most 2 are marked.
        for (int i = 0; i < 5; ++i) killed += e->ParticleAt(i)->remaining <= 0.0f ? 1 : 0;
        if (!replace) {
            EXPECT_EQ(killed, 0);
            continue;
        }
        EXPECT_GE(killed, 1);
        EXPECT_LE(killed, 2);
        g->Advance(0.1f);  // the killed ones go, new ones come
        // Marked particles leave on the next step, and their places get new particles with serials
        // above those of the first five.
        EXPECT_GT(e->spawnSerial, serials);
        uint32_t newest = 0;
        for (int i = 0; i < e->Count(); ++i) newest = std::max(newest, e->ParticleAt(i)->serial);
        EXPECT_GT(newest, serials);
    }
}

TEST_F(ParticleTest, SizeFollowsTheLifeBetweenItsRanges) {
    auto g =
        Load(OneEmitter("<emitter_rate value=\"1000\"/><max_particles value=\"50\"/>"
                        "<life_time value=\"2\" value2=\"2\"/><start_size value=\"1\" value2=\"1\"/>"
                        "<end_size value=\"3\" value2=\"3.5\"/>"));
    g->Advance(0.01f);
    g->SetEmitting(false);
    for (int i = 0; i < 100; ++i) g->Advance(0.01f);  // age 1: a particle does not age in its first step
    ParticleEffect* e = g->EmitterAt(0);
    ASSERT_GT(e->Count(), 0);
    for (int i = 0; i < e->Count(); ++i) {
        // At age 1 of a life of 2 the size is half-way: from 1 + (3 - 1) / 2 = 2 to 1 + (3.5 - 1)
        // / 2 = 2.25.
        EXPECT_GE(e->ParticleAt(i)->size, 2.0f - 1e-3f);
        EXPECT_LE(e->ParticleAt(i)->size, 2.25f + 1e-3f);
    }
    // A single start value and a single end value keep the start size.
    auto fixed =
        Load(OneEmitter("<life_time value=\"2\" value2=\"2\"/><start_size value=\"1\" value2=\"1\"/>"
                        "<end_size value=\"3\" value2=\"3\"/>"));
    for (int i = 0; i < 100; ++i) fixed->Advance(0.01f);
    ASSERT_GT(fixed->EmitterAt(0)->Count(), 0);
    EXPECT_EQ(fixed->EmitterAt(0)->ParticleAt(0)->size, 1.0f);
}

TEST_F(ParticleTest, EmitterShapesAndLifeRangeFromOneValue) {
    // Type 0 is the point emitter, and a life_time without value2 gives a life between 0 and 2.
    auto box =
        Load(OneEmitter("<emitter_type value=\"0\"/><emitter_size value=\"0,0,0\"/>"
                        "<emitter_position value=\"5,6,7\"/><start_speed value=\"0\" value2=\"0\"/>"
                        "<life_time value=\"2\"/>"));
    // SetPosition adds to the emitter position: 100 + 5 = 105 and 50 + 6 = 56.
    box->SetPosition(100.0f, 50.0f);
    box->Advance(0.1f);
    ParticleEffect* e = box->EmitterAt(0);
    ASSERT_EQ(e->Count(), 10);
    for (int i = 0; i < e->Count(); ++i) {
        const Orvel::Particle* p = e->ParticleAt(i);
        EXPECT_FLOAT_EQ(p->position.x, 105.0f);
        EXPECT_FLOAT_EQ(p->position.y, 56.0f);
        EXPECT_GE(p->life, 0.0f);
        EXPECT_LE(p->life, 2.0f);
    }
    EXPECT_EQ(e->configuration.emitterType, Orvel::EmitterPoint);

    // With neither type nor position given, x / 10 and y / 20 must stay within the unit circle, so
    // emitter_size 10,20 acts as the half-axes of an ellipse around the origin.
    auto ellipsoid = Load(OneEmitter("<emitter_size value=\"10,20,0\"/><start_speed value=\"0\" value2=\"0\"/>"));
    ellipsoid->Advance(0.5f);
    e = ellipsoid->EmitterAt(0);
    ASSERT_GT(e->Count(), 20);
    for (int i = 0; i < e->Count(); ++i) {
        const Orvel::Particle* p = e->ParticleAt(i);
        const float r = std::hypot(p->position.x / 10.0f, p->position.y / 20.0f);
        EXPECT_LE(r, 1.0f + 1e-4f);  // on or inside the outline (the z part is flattened)
    }
}

TEST_F(ParticleTest, EmitterLifeTimeEndsEmissionAndThenTheEmitter) {
    // Emission ends at 0.5 s, but particles living 0.3 s keep the emitter active until the last of
    // them is gone.
    auto g =
        Load(OneEmitter("<emitter_rate value=\"20\"/><emitter_life_time value=\"0.5\"/>"
                        "<life_time value=\"0.3\" value2=\"0.3\"/>"));
    ParticleEffect* e = g->EmitterAt(0);
    for (int i = 0; i < 10; ++i) g->Advance(0.05f);
    EXPECT_FALSE(e->IsEmitting());
    EXPECT_TRUE(e->IsActive());
    // Another 0.5 s is longer than any particle's 0.3 s life, so none remain and the emitter turns
    // inactive.
    for (int i = 0; i < 10; ++i) g->Advance(0.05f);
    EXPECT_EQ(e->Count(), 0);
    EXPECT_FALSE(e->IsActive());
    g->SetEmitting(true);  // "!enable" starts it again, at its current time
    EXPECT_TRUE(e->IsActive());
    g->Retrigger();  // "!spawn": at once, without the delay
    // Retrigger emits at once, so even the shortest step shows exactly one particle.
    g->Advance(0.001f);
    EXPECT_EQ(e->Count(), 1);
}

// ---- determinism ------------------------------------------------------------

std::vector<float> Snapshot(const ParticleEffect_Combi& g) {
    // Eight values per particle, emitter by emitter, so equality also demands the same counts in
    // the same order.
    std::vector<float> out;
    for (uint32_t i = 0; i < g.EmitterCount(); ++i) {
        const ParticleEffect* e = g.EmitterAt(i);
        for (int k = 0; k < e->Count(); ++k) {
            const Orvel::Particle* p = e->ParticleAt(k);
            out.insert(out.end(), {p->position.x, p->position.y, p->size, p->angle, p->colour[0], p->colour[3],
                                   p->remaining, static_cast<float>(p->serial)});
        }
    }
    return out;
}

// Two emitters: one with ranges on direction, speed, acceleration, rotation and colour that
// replaces particles in a pool of 60, and one point emitter in local space that keeps its order.
const char kBusy[] =
    "<p><effect><texture_file_name value=\"spark\"/><emitter_rate value=\"90\"/><max_particles value=\"60\"/>"
    "<emitter_size value=\"30,10,0\"/><life_time value=\"0.4\" value2=\"1.2\"/><replace_particles/>"
    "<start_direction value=\"-1,-1,0\" value2=\"1,-0.2,0\"/><start_speed value=\"20\" value2=\"40\"/>"
    "<start_acceleration value=\"0,30,0\" value2=\"0,50,0\"/><start_rotation value=\"-90\" value2=\"90\"/>"
    "<start_color value=\"#FF8000FF\" value2=\"#FFFF80FF\"/><fade_out_duration value=\"0.3\"/></effect>"
    "<effect><texture_file_name value=\"spark\"/><emitter_rate value=\"30\"/><emitter_type value=\"0\"/>"
    "<emitter_size value=\"50,50,0\"/><keep_order/><local_space/><life_time value=\"0.7\"/></effect></p>";

TEST_F(ParticleTest, SameClockGivesSameParticlesWhateverTheFrames) {
    auto a = Load(kBusy), b = Load(kBusy), c = Load(kBusy);
    a->SetEmitting(true), b->SetEmitting(true), c->SetEmitting(true);
    // Whatever the process-wide generators do in between changes nothing.
    a->AdvanceTo(0.0f), b->AdvanceTo(0.0f), c->AdvanceTo(0.0f);
    for (int i = 1; i <= 150; ++i) a->AdvanceTo(i / 60.0f);  // 60 frames a second
    for (int i = 1; i <= 75; ++i) {                          // 30 frames a second, unevenly
        b->AdvanceTo(i / 30.0f - (i % 3) * 0.004f);
        Orvel::RandomFloat::Instance().Next();
        Orvel::RandomGenerator::Instance().Next();
    }
    b->AdvanceTo(2.5f);
    for (int i = 1; i <= 5; ++i) c->AdvanceTo(i * 0.5f);  // 2 frames a second
    EXPECT_GT(a->Total(), 30);
    // Steps of 1/60 s, uneven steps of about 1/30 s and steps of 0.5 s all reach 2.5 s and give
    // the same particles: the result depends on the clock and the seed, not on how time is cut
    // into steps.
    EXPECT_EQ(Snapshot(*a), Snapshot(*b));
    EXPECT_EQ(Snapshot(*a), Snapshot(*c));

    // Another seed gives other particles; the seed alone decides.
    auto d = Load(kBusy);
    d->SetSeed(1234);
    d->SetEmitting(true);
    d->AdvanceTo(0.0f);
    d->AdvanceTo(2.5f);
    EXPECT_NE(Snapshot(*a), Snapshot(*d));

    // A second burst from "!spawn" is not a copy of the first.
    auto burst1 = Load(kBusy), burst2 = Load(kBusy);
    // Two fresh groups, retriggered and advanced alike, give equal bursts.
    burst1->Retrigger();
    burst1->Advance(0.1f);
    burst2->Retrigger();
    burst2->Advance(0.1f);
    EXPECT_EQ(Snapshot(*burst1), Snapshot(*burst2));
    const std::vector<float> first = Snapshot(*burst1);
    burst1->SetEmitting(false);
    // 40 steps of 0.1 s outlast the longest life of 1.2 s, so the group is empty before the second
    // burst.
    for (int i = 0; i < 40; ++i) burst1->Advance(0.1f);
    ASSERT_EQ(burst1->Total(), 0);
    burst1->Retrigger();
    burst1->Advance(0.1f);
    EXPECT_NE(Snapshot(*burst1), first);
    // After a reset the first burst comes again.
    burst1->Reset();
    burst1->SetEmitting(false);
    burst1->Retrigger();
    burst1->Advance(0.1f);
    EXPECT_EQ(Snapshot(*burst1), first);

    // A clock that goes back only moves the simulation's origin.
    const std::vector<float> before = Snapshot(*a);
    // a stands at 2.5 s; going back to 1.0 s moves no particle.
    a->AdvanceTo(1.0f);
    EXPECT_EQ(Snapshot(*a), before);
}

TEST_F(ParticleTest, ProcessGeneratorsAreLeftAlone) {
    auto g = Load(kBusy);
    g->SetEmitting(true);
    // The process-wide generators' states are recorded before 200 steps and a draw, and must be
    // unchanged afterwards.
    const uint32_t floatState = Orvel::RandomFloat::Instance().State();
    const uint64_t mtState = Orvel::RandomGenerator::Instance().StateHash();
    for (int i = 0; i < 200; ++i) g->Advance(1.0f / 60.0f);
    g->Draw(128.0f, 128.0f, 1.0f);
    EXPECT_EQ(Orvel::RandomFloat::Instance().State(), floatState);
    EXPECT_EQ(Orvel::RandomGenerator::Instance().StateHash(), mtState);
}

// ---- drawing ------------------------------------------------------------

TEST_F(ParticleTest, DrawingCallsAndFlicker) {
    auto g =
        Load(OneEmitter("<emitter_rate value=\"1000\"/><max_particles value=\"40\"/>"
                        "<life_time value=\"10\" value2=\"10\"/><flicker value=\"3\"/>"
                        "<blend_mode value=\"1\"/>"));
    // 1000 a second for 0.04 s makes 40 due, filling the pool.
    g->Advance(0.04f);
    ASSERT_EQ(g->Total(), 40);
    rendertest::RecordingBackend recorder(&Orvel::RAL::Backend());
    Orvel::RAL::SetBackend(&recorder);
    int drawn = 0;
    for (int frame = 0; frame < 4; ++frame) {
        recorder.calls.clear();
        g->Draw(128.0f, 128.0f, 1.0f);
        ASSERT_EQ(recorder.Count("DrawElements"), 1);
        int indices = 0;
        for (const std::string& call : recorder.calls)
            if (std::sscanf(call.c_str(), "DrawElements 0 %d", &indices) == 1) drawn += indices / 6;
        EXPECT_EQ(indices / 6, 10) << frame;  // one serial in four each frame
    }
    // Each particle is drawn in exactly one of the four frames, so the four frames together draw
    // all 40.
    EXPECT_EQ(drawn, 40);
    EXPECT_EQ(Orvel::RAL::WantedState().blendMode,
              Orvel::MakeBlendMode(Orvel::BlendSrcAlpha, Orvel::BlendOneMinusSrcAlpha));  // alpha blending

    // A negative alpha draws nothing; an inactive emitter neither.
    recorder.calls.clear();
    g->Draw(128.0f, 128.0f, -0.5f);
    // A negative alpha gives no draw call at all.
    EXPECT_EQ(recorder.Count("DrawElements"), 0);
    Orvel::RAL::SetBackend(nullptr);
}

TEST_F(ParticleTest, DrawsLightAtTheItemsPositionWithItsAlpha) {
    auto g =
        Load(OneEmitter("<emitter_rate value=\"200\"/><max_particles value=\"20\"/><emitter_type value=\"2\"/>"
                        "<start_speed value=\"0\" value2=\"0\"/><start_size value=\"6\" value2=\"6\"/>"
                        "<end_size value=\"6\" value2=\"6\"/><life_time value=\"5\" value2=\"5\"/>"
                        "<end_color value=\"#FFFFFFFF\"/><fade_in_duration value=\"0\"/><local_space/>"));
    g->Advance(0.1f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    // In local space the particles are drawn around the position given to Draw: once at (60, 60)
    // at full alpha and once at (180, 60) at a quarter; (120, 60) lies between them.
    g->Draw(60.0f, 60.0f, 1.0f);
    g->Draw(180.0f, 60.0f, 0.25f);
    // FlushBatch sends the batched quads to GL before the pixels are read.
    Orvel::RAL::FlushBatch();
    const uint32_t full = gl->PixelAtTop(60, 60), quarter = gl->PixelAtTop(180, 60), dark = gl->PixelAtTop(120, 60);
    EXPECT_EQ(full >> 24, 255u);
    EXPECT_GT(quarter >> 24, 150u);  // 20 additive particles at a quarter still add up
    EXPECT_EQ(dark >> 24, 0u);
    // One particle at a quarter is dimmer than one at full alpha. It lives
    // where it was emitted (not in the group's space): it is drawn there.
    auto one =
        Load(OneEmitter("<emitter_rate value=\"10\"/><emitter_type value=\"2\"/><start_speed value=\"0\" value2=\"0\"/>"
                        "<start_size value=\"6\" value2=\"6\"/><end_size value=\"6\" value2=\"6\"/>"
                        "<life_time value=\"5\" value2=\"5\"/><end_color value=\"#FFFFFFFF\"/>"
                        "<fade_in_duration value=\"0\"/>"));
    // The emitter is moved to (60, 60) before it emits, so its one particle is born there.
    one->SetPosition(60.0f, 60.0f);
    one->Advance(0.1f);
    ASSERT_EQ(one->Total(), 1);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    one->Draw(200.0f, 200.0f, 1.0f);
    // Drawing the group at (200, 200) or at (180, 60) still puts the particle at (60, 60).
    one->Draw(180.0f, 60.0f, 1.0f);
    EXPECT_EQ(gl->PixelAtTop(200, 200) >> 24, 0u);
    const uint32_t oneFull = gl->PixelAtTop(60, 60) >> 24;
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    one->Draw(0.0f, 0.0f, 0.25f);
    Orvel::RAL::FlushBatch();
    const uint32_t oneQuarter = gl->PixelAtTop(60, 60) >> 24;
    EXPECT_GT(oneFull, 200u);
    // A quarter of the alpha gives about a quarter of the full brightness, within 12 of 256
    // levels.
    EXPECT_NEAR(static_cast<double>(oneQuarter), oneFull * 0.25, 12.0);
}

}  // namespace

namespace {

// The demo content the program ships, drawn as a layout would draw it, into
// "demo_effects.png" in the build folder to be looked at. The pictures are
// the converted sprites and the menus' star when the build folder has them,
// else stand-ins.
TEST_F(ParticleTest, DemoSparkleAndBombAnimationDraw) {
    const std::string res = std::string(DETONAUT_BINARY_DIR) + "/res/";
    // Each picture is registered once: from the build's res folder if it is there, sprites with an
    // upper-case .PNG, otherwise as a 32-pixel disc named after the part after the slash.
    for (const char* name : {"menu/sparkle", "sprites/BOMB00"}) {
        const std::string id = name;
        if (Orvel::Resources::Instance().Find(Orvel::HashName(id.c_str()))) continue;
        const std::string real = res + name + (id.compare(0, 8, "sprites/") == 0 ? ".PNG" : ".png");
        if (Orvel::FileReadable(real.c_str()))
            ASSERT_NE(Orvel::Resources::Instance().Register(id.c_str(), real.c_str(), Orvel::ResourceTexture), nullptr);
        else
            RegisterPicture(id.c_str(), id.substr(id.find('/') + 1) + ".png", nullptr, 32);
    }
    std::vector<uint8_t> text;
    ASSERT_TRUE(Orvel::ReadFilePath(DETONAUT_SOURCE_DIR "/res/particles/sparkle.xml", text));
    // Loaded with start false, so emission begins only when the layout clock enables it below.
    auto sparkle = Load(std::string(text.begin(), text.end()), false);
    ASSERT_EQ(sparkle->EmitterCount(), 2u);
    ASSERT_TRUE(sparkle->AllTexturesFound());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Orvel::ReadFilePath(DETONAUT_SOURCE_DIR "/res/sprites_anim/bomb_pulse.sanim", bytes));
    Orvel::SpriteAnimation* bomb = new Orvel::SpriteAnimation;
    ASSERT_TRUE(bomb->Load(bytes.data(), bytes.size()));
    ASSERT_NE(bomb->GetTexture(), nullptr);

    Orvel::RAL::SetClearColour(0.05f, 0.06f, 0.16f, 1.0f);
    Orvel::RAL::Clear(Orvel::RAL::ClearColourBit);
    // "!enable" at the layout's time 0, then 1.5 s of the layout clock.
    sparkle->SetPosition(128.0f, 100.0f);
    // The clock origin is set to 0 before enabling, as a layout does; 90 frames of 1/60 s then
    // make 1.5 s.
    sparkle->AdvanceTo(0.0f);
    sparkle->SetEmitting(true);
    for (int frame = 1; frame <= 90; ++frame) sparkle->AdvanceTo(frame / 60.0f);
    sparkle->Draw(128.0f, 100.0f, 1.0f);

    Orvel::RAL::Enable(Orvel::CapBlend);
    Orvel::RAL::SetBlend(Orvel::BlendSrcAlpha, Orvel::BlendOneMinusSrcAlpha);
    Orvel::RAL::Enable(Orvel::FlagSmoothShading);
    const float white[4] = {1, 1, 1, 1};
    // Three keys of one animation, advanced to 0, 0.25 and 0.45 s and drawn 78 pixels apart, show
    // different frames side by side.
    const float times[3] = {0.0f, 0.25f, 0.45f};
    for (int i = 0; i < 3; ++i) {
        Orvel::SpriteAnimationKey key;
        key.SetAnimation(bomb);
        key.SetLoop(0);
        key.Advance(times[i]);
        EXPECT_TRUE(key.Draw(50.0f + 78.0f * i, 215.0f, 1.4f, 1.4f, white));
    }
    bomb->Release();
    Orvel::RAL::FlushBatch();

    std::vector<uint8_t> pixels = gl->ReadPixels(0, 0, rendertest::kWindowWidth, rendertest::kWindowHeight);
    std::vector<uint8_t> rows(pixels.size());
    const size_t stride = rendertest::kWindowWidth * 4;
    int bright = 0;
    for (int y = 0; y < rendertest::kWindowHeight; ++y) {
        // GL returns rows bottom up; copying row height - 1 - y to row y turns the picture upright
        // for the PNG, and in the top 170 rows each pixel with red above 160 is counted.
        std::memcpy(&rows[y * stride], &pixels[(rendertest::kWindowHeight - 1 - y) * stride], stride);
        if (y < 170)
            for (int x = 0; x < rendertest::kWindowWidth; ++x) bright += rows[y * stride + x * 4] > 160 ? 1 : 0;
    }
    EXPECT_GT(bright, 200);  // the sparkle's light above the bombs
    std::vector<uint8_t> png;
    ASSERT_TRUE(Orvel::EncodePngRgba(rows.data(), rendertest::kWindowWidth, rendertest::kWindowHeight, 6, png));
    const std::string out = std::string(DETONAUT_BINARY_DIR) + "/demo_effects.png";
    EXPECT_TRUE(Orvel::WriteFileAtomic(out.c_str(), png.data(), png.size()));
}

}  // namespace
